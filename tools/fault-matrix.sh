#!/usr/bin/env bash
# The fault matrix on one command: injects each fault into a run and prints
# what became of it as a table (fault, outcome, records present).
#   tools/fault-matrix.sh [BUILD_DIR] [--quick]
# BUILD_DIR defaults to ./build; --quick leaves out the cases that wait out
# the board's time-outs and the end-to-end runs. Exits non-zero when a case
# failed its checks.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
quick=0
for arg in "$@"; do
    case "$arg" in
        --quick) quick=1 ;;
        -h|--help) sed -n '2,8p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) build="$arg" ;;
    esac
done
build="$(cd "$build" && pwd)" || exit 2

suites=(tst_faultmatrix)
[ "$quick" -eq 1 ] || suites+=(tst_faultmatrix_slow tst_faultmatrix_e2e)

cmake --build "$build" --target "${suites[@]}" fixture-board-sim standin-viewer testfixtureplugin >/dev/null || exit 2

export QT_QPA_PLATFORM=offscreen
export FIXTURE_PLUGIN_DIR="$build/viewer-plugins"
export FIXTURE_BIN_DIR="$build/bin"
export FIXTURE_SOURCE_DIR="$here"

rows="$(mktemp)"
trap 'rm -f "$rows"' EXIT
status=0
for suite in "${suites[@]}"; do
    echo "[fault-matrix] running $suite ..." >&2
    out="$("$build/bin/$suite" 2>&1)" || status=1
    grep -E '^FAIL!' <<<"$out" >&2
    grep -E '^FAULT-MATRIX' <<<"$out" | cut -f2- >>"$rows"
done

{
    printf 'FAULT\tOUTCOME\tRECORDS PRESENT\n'
    printf -- '-----\t-------\t---------------\n'
    cat "$rows"
} | column -t -s $'\t'
[ "$status" -eq 0 ] || echo "[fault-matrix] some cases failed their checks (see above)" >&2
exit "$status"
