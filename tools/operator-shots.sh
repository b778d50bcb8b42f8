#!/usr/bin/env bash
# Pictures of the panel for the operator's guide: its verdict banner at
# ready, running, pass, fail and cancelled, each from a whole simulated
# production run on a private X server (Xvfb), as the station shows it
# (96 dpi). The same suite checks each picture (tests/display/tst_verdictshots).
#   tools/operator-shots.sh [FOLDER] [BUILD_DIR]
# FOLDER defaults to build/operator-shots; BUILD_DIR to build.
# Writes 1-ready.png, 2-running.png, 3-pass.png, 4-fail.png, 5-cancelled.png
# (tests/display/tst_verdictshots) and question.png, a question box over the
# panel (tests/engine/tst_operatorboxrun, whose run checks every box).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${2:-$root/build}"
out="${1:-$build/operator-shots}"
[ -f "$build/CMakeCache.txt" ] || { echo "operator-shots: no build in $build (run ./fixture build)" >&2; exit 2; }

# The build folder may be shared with other builds: take its lock.
lock="${FIXTURE_BUILD_LOCK:-/tmp/fixture-build.lock}"
flock "$lock" cmake --build "$build" --target tst_verdictshots tst_operatorboxrun xshot

mkdir -p "$out"
out="$(cd "$out" && pwd)"
data="$(mktemp -d "${TMPDIR:-/tmp}/operator-shots.XXXXXX")"
trap 'rm -rf -- "$data"' EXIT
export FIXTURE_SHOTS_DIR="$out" QT_FONT_DPI=96 XDG_DATA_HOME="$data"
export FIXTURE_PLUGIN_DIR="$build/viewer-plugins" FIXTURE_BIN_DIR="$build/bin" FIXTURE_SOURCE_DIR="$root"
"$root/tests/display/qtestonx.sh" "$build" "$build/Testing/realdisplay" "$build/bin/tst_verdictshots" >/dev/null
"$root/tests/display/qtestonx.sh" "$build" "$build/Testing/realdisplay" \
    "$build/bin/tst_operatorboxrun" >/dev/null
mv -f "$out/operatorbox-question.png" "$out/question.png"
ls -1 "$out"/[1-5]-*.png "$out/question.png"
