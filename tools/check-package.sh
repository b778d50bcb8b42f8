#!/usr/bin/env bash
# The Debian package: builds it with CPack, checks what it holds, unpacks it
# into a temporary folder (dpkg -x; nothing is installed) and runs the
# viewer and the board simulator from there.
#   tools/check-package.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -eq 1 ] || { echo "usage: tools/check-package.sh BUILD_DIR" >&2; exit 2; }
build="$(cd "$1" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/fixture-deb.XXXXXX")"
board_pid=""
cleanup() {
    [ -z "$board_pid" ] || { kill "$board_pid" 2>/dev/null || true; wait "$board_pid" 2>/dev/null || true; }
    rm -rf -- "$work"
}
trap cleanup EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

rm -f "$build"/testfixture_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$(ls "$build"/testfixture_*.deb)"
echo "[check-package] $deb" >&2

dpkg-deb --info "$deb" >"$work/info"
grep -q "^ Package: testfixture$" "$work/info" || fail "wrong package name"
for dependency in libqt5serialport5 libqt5sql5-sqlite; do
    grep -q "^ Depends: .*$dependency" "$work/info" || fail "no dependency on $dependency"
done
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
expected=(
    /usr/bin/standin-viewer
    /usr/bin/fixture-board-sim
    /usr/lib/testfixture/libplugin.so
    /usr/lib/testfixture/libviewer.so
    /usr/lib/testfixture/plugins/libtestfixtureplugin.so
    /usr/share/testfixture/scenarios/healthy.scn
    /usr/share/testfixture/scenarios/faults/long-script.scn
    /usr/share/testfixture/operator/healthy.op
    /usr/share/doc/testfixture/README.md
    /usr/share/doc/testfixture/records.md
)
[ ! -x "$build/bin/fixture-report" ] || expected+=(/usr/bin/fixture-report)
for path in "${expected[@]}"; do
    grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done
# The host SDK's headers are for building, not for a station.
! grep -q '^/usr/include' "$work/contents" || fail "the package carries headers"

root_dir="$work/root"
dpkg -x "$deb" "$root_dir"
out="$(env -u FIXTURE_PLUGIN_DIR QT_QPA_PLATFORM=offscreen "$root_dir/usr/bin/standin-viewer" --show-and-exit 2>&1)"
grep -q "^Loaded plug-in: Test Fixture, version 0.0.1" <<<"$out" || { echo "$out" >&2; fail "the unpacked viewer loaded no plug-in"; }
grep -q "from $root_dir/usr/lib/testfixture/plugins/libtestfixtureplugin.so" <<<"$out" \
    || { echo "$out" >&2; fail "the unpacked viewer loaded a plug-in from elsewhere"; }
grep -qE "libviewer.so => $root_dir/usr/(bin/\.\./)?lib/testfixture/libviewer.so" <<<"$(ldd "$root_dir/usr/bin/standin-viewer")" \
    || fail "the unpacked viewer does not use the packaged libraries"

# The simulator finds its scenarios in the package, by name, in subfolders too.
"$root_dir/usr/bin/fixture-board-sim" --quiet --scenario faults/long-script >"$work/board.out" 2>"$work/board.err" &
board_pid=$!
for _ in $(seq 1 50); do
    [ -s "$work/board.out" ] && break
    kill -0 "$board_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q '^/dev/pts/' "$work/board.out" || { cat "$work/board.err" >&2; fail "the unpacked simulator did not start"; }
if "$root_dir/usr/bin/fixture-board-sim" --scenario no-such 2>"$work/unknown.err" >/dev/null; then
    fail "an unknown scenario was accepted"
fi
grep -q "$root_dir/usr/share/testfixture/scenarios" "$work/unknown.err" \
    || { cat "$work/unknown.err" >&2; fail "the simulator looks for scenarios outside the package"; }
if [ -x "$root_dir/usr/bin/fixture-report" ]; then
    "$root_dir/usr/bin/fixture-report" --help >/dev/null || fail "the unpacked fixture-report does not run"
fi
echo "[check-package] contents checked; the unpacked viewer and simulator run" >&2
