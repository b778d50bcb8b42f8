#!/usr/bin/env bash
# The viewer's exit with runs waiting for the results server, many times
# over: a silent server, a live one in the middle of sending, and one that
# stops answering in the middle of a statement, ROUNDS exits each. Every
# exit must be a clean one (exit code 0, within the forwarder's deadline,
# no thread of the forwarder left) and no run may be lost or doubled.
#   tools/forwarder-exits.sh [ROUNDS] [BUILD_DIR] [CASE]   (default: 100, build, all three)
# CASE is a row of tst_forwarder's exitWithRunsWaiting, e.g. "silent server".
# Works on a sanitizer build too (build-asan), or under valgrind with
# FIXTURE_EXIT_WRAPPER="valgrind --error-exitcode=9" for the viewers.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-100}"
build="$(cd "${2:-$root/build}" && pwd)"
test="exitWithRunsWaiting${3:+:$3}"
case "$rounds" in ''|*[!0-9]*) echo "usage: tools/forwarder-exits.sh [ROUNDS] [BUILD_DIR] [CASE]" >&2; exit 2 ;; esac
[ -x "$build/bin/tst_forwarder" ] || { echo "forwarder-exits: $build/bin/tst_forwarder missing; build first" >&2; exit 2; }

info="$(mktemp -u "${TMPDIR:-/tmp}/forwarder-exits.XXXXXX.info")"
# A private server of its own, removed at the end.
"$root/tools/pgcluster.sh" start "$info"
trap '"$root/tools/pgcluster.sh" remove "$info"' EXIT
# Many rounds outlast Qt Test's usual 5 minutes per test function.
QTEST_FUNCTION_TIMEOUT=36000000 QT_QPA_PLATFORM=offscreen FIXTURE_PG_INFO="$info" FIXTURE_PG_SCRIPT="$root/tools/pgcluster.sh" \
    FIXTURE_SERVER_TOOL="$build/bin/fixture-server" FIXTURE_EXIT_ROUNDS="$rounds" \
    "$build/bin/tst_forwarder" "$test"
