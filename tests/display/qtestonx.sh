#!/usr/bin/env bash
# A Qt test run on a real X server (Xvfb) instead of offscreen: the same
# windows, docks and boxes, shown, closed and answered through the X server.
# When the test fails, a screenshot of the display is kept in ARTIFACT_DIR.
#   tests/display/qtestonx.sh BUILD_DIR ARTIFACT_DIR TEST [ARGS...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ $# -ge 3 ] || { echo "usage: qtestonx.sh BUILD_DIR ARTIFACT_DIR TEST [ARGS...]" >&2; exit 2; }
build="$(cd "$1" && pwd)"
artifacts="$2"
test="$3"
shift 3
work="$(mktemp -d "${TMPDIR:-/tmp}/fixture-qtestonx.XXXXXX")"
readonly startS=60
name="$(basename "$test")-on-x"
# shellcheck source=tests/display/xsession.sh
source "$here/xsession.sh"
shown_logs=(test.out xvfb.log)

start_display "$startS"
"$test" "$@" >"$work/test.out" 2>&1 || fail "the test failed on $DISPLAY"
cat "$work/test.out"
