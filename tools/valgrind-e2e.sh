#!/usr/bin/env bash
# The full healthy simulated production run with the stand-in viewer under
# valgrind memcheck: no invalid read or write, no definite leak of ours.
#   tools/valgrind-e2e.sh [BUILD_DIR]   (default: build, an uninstrumented build)
# About 20 s on top of a plain build; CI runs it after the test suite.
# Exits 0 when the run succeeded and memcheck found nothing.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
if ! command -v valgrind >/dev/null; then
    echo "[valgrind-e2e] installing valgrind" >&2
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends valgrind >/dev/null
fi
for exe in standin-viewer fixture-board-sim; do
    [ -x "$build/bin/$exe" ] || { echo "valgrind-e2e: $build/bin/$exe missing; build first (./fixture build)" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/valgrind-e2e.XXXXXX")"
report="$work/memcheck.xml"
# sim/run-fixture.sh starts "$BUILD/bin/standin-viewer": give it a build
# folder whose viewer is the real one under memcheck.
shadow="$work/build"
mkdir -p "$shadow/bin"
ln -s "$build/bin/fixture-board-sim" "$shadow/bin/fixture-board-sim"
ln -s "$build/viewer-plugins" "$shadow/viewer-plugins"
# QRegularExpression's JIT-compiled matchers read the subject in 16-byte
# steps past its end, which memcheck cannot tell from a fault; Qt's own
# switch turns the JIT off for this run.
cat >"$shadow/bin/standin-viewer" <<WRAP
#!/usr/bin/env bash
export QT_ENABLE_REGEXP_JIT=0
exec valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \\
    --show-leak-kinds=definite --errors-for-leak-kinds=definite \\
    --suppressions="$root/tools/sanitizers/valgrind.supp" --num-callers=30 \\
    --xml=yes --xml-file="$report" "$build/bin/standin-viewer" "\$@"
WRAP
chmod +x "$shadow/bin/standin-viewer"

rc=0
"$root/sim/run-fixture.sh" "$shadow" --logs "$work/records" >"$work/run.log" 2>&1 || rc=$?

errors="$(grep -c '<error>' "$report" 2>/dev/null || true)"
echo "[valgrind-e2e] run exit code: $rc; memcheck errors: ${errors:-0}; report: $report; run log: $work/run.log"
if [ "${errors:-0}" != "0" ]; then
    # The kinds and the first frames of each error, for a quick look.
    grep -E '<kind>|<fn>' "$report" | head -n 60 || true
fi
[ "$rc" -eq 0 ] && [ "${errors:-0}" = "0" ]
