#!/usr/bin/env bash
# The seam between the plug-in and its host: installs the stand-in host's
# SDK (headers and the two libraries) into a temporary prefix, builds the
# plug-in alone against it with -DFIXTURE_HOST_SDK, and loads that module
# into the viewer. Also keeps the plug-in's sources free of POSIX-only
# calls, for the host's platform.
#   tools/check-host-sdk.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -eq 1 ] || { echo "usage: tools/check-host-sdk.sh BUILD_DIR" >&2; exit 2; }
build="$(cd "$1" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/fixture-sdk.XXXXXX")"
trap 'rm -rf -- "$work"' EXIT
fail() { echo "check-host-sdk: $*" >&2; exit 1; }

# Operating-system headers only in the platform folder, and there only in
# files that have a branch for the other platform too.
posixHeaders='#include <(unistd|termios|fcntl|poll|pthread|dlfcn|pwd|grp|pty|util)\.h>|#include <sys/'
platform="$root/plugins/testfixtureplugin/platform"
posix="$(grep -rnE "$posixHeaders" --exclude-dir=platform "$root/plugins" || true)"
[ -z "$posix" ] || fail "POSIX-only headers in the plug-in's sources:"$'\n'"$posix"
for file in $(grep -rlE "$posixHeaders" "$platform" || true); do
    grep -q 'Q_OS_WIN' "$file" || fail "POSIX headers with no branch for the host's other platform: $file"
done

sdk="$work/sdk"
for component in host-sdk host-sdk-headers; do
    cmake --install "$build" --prefix "$sdk" --component "$component" >/dev/null
done
[ -f "$sdk/include/testfixture-host/tcgentlplugin.h" ] || fail "the SDK has no headers"
[ -f "$sdk/lib/testfixture/libplugin.so" ] || fail "the SDK has no libplugin"

echo "[check-host-sdk] building the plug-in alone against $sdk" >&2
cmake -S "$root" -B "$work/plugin" -G Ninja -DFIXTURE_HOST_SDK="$sdk" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/plugin" -- -j"$(nproc)" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "build failed"; }
module="$work/plugin/viewer-plugins/libtestfixtureplugin.so"
[ -f "$module" ] || fail "no module built"
# Only the plug-in was built: no host of its own in that tree.
if [ -n "$(find "$work/plugin" -name 'libplugin.so' -o -name 'libviewer.so' -o -name standin-viewer)" ]; then
    fail "the plug-in-only build built host parts"
fi
grep -q "libplugin.so => $sdk/lib/testfixture/libplugin.so" <<<"$(ldd "$module")" || {
    ldd "$module" >&2; fail "the module does not link the SDK's libplugin"; }

out="$(QT_QPA_PLATFORM=offscreen "$build/bin/standin-viewer" --plugins "$work/plugin/viewer-plugins" --show-and-exit 2>&1)"
grep -q "^Loaded plug-in: Test Fixture, version 0.0.1" <<<"$out" || { echo "$out" >&2; fail "the viewer did not load the module"; }
grep -q "from $module" <<<"$out" || { echo "$out" >&2; fail "the viewer loaded another module"; }
echo "[check-host-sdk] the module built against the SDK loads into the viewer" >&2
