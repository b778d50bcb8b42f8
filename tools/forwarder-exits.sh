#!/usr/bin/env bash
# The viewer's exit with runs waiting for the results server, many times
# over: a silent server and a live one in the middle of sending. Every exit
# must be a clean one (exit code 0, no thread of the forwarder left).
#   tools/forwarder-exits.sh [ROUNDS] [BUILD_DIR]   (default: 200, build)
# Works on a sanitizer build too (build-asan).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-200}"
build="$(cd "${2:-$root/build}" && pwd)"
case "$rounds" in ''|*[!0-9]*) echo "usage: tools/forwarder-exits.sh [ROUNDS] [BUILD_DIR]" >&2; exit 2 ;; esac
[ -x "$build/bin/tst_forwarder" ] || { echo "forwarder-exits: $build/bin/tst_forwarder missing; build first" >&2; exit 2; }

info="$(mktemp -u "${TMPDIR:-/tmp}/forwarder-exits.XXXXXX.info")"
# A private server of its own, removed at the end.
"$root/tools/pgcluster.sh" start "$info"
trap '"$root/tools/pgcluster.sh" remove "$info"' EXIT
QT_QPA_PLATFORM=offscreen FIXTURE_PG_INFO="$info" FIXTURE_PG_SCRIPT="$root/tools/pgcluster.sh" \
    FIXTURE_SERVER_TOOL="$build/bin/fixture-server" FIXTURE_EXIT_ROUNDS="$rounds" \
    "$build/bin/tst_forwarder" exitWithRunsWaiting
