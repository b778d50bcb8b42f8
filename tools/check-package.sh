#!/usr/bin/env bash
# The Debian package: builds it with `./fixture package`, checks what it holds, runs
# lintian on it (any error or warning fails; a warning that is kept has an
# override with its reason in packaging/lintian-overrides), unpacks it
# (dpkg -x) and runs the viewer and the board simulator from there, then
# installs it with apt-get into a clean Debian 12 chroot and runs the viewer,
# one simulated production run and fixture-report there.
#   tools/check-package.sh BUILD_DIR
#
# The clean chroot (debootstrap --variant=minbase) is made once per machine
# and kept outside the clone, in $FIXTURE_CHROOT_CACHE (default
# /var/cache/testfixture): a CI run works in a fresh clone. Each check works
# on a copy of it, so it stays clean; the Debian packages apt fetched are kept
# beside it and given to the next check. Where no chroot can be made (not
# root, no debootstrap, no archive), that part is skipped with the reason.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -eq 1 ] || { echo "usage: tools/check-package.sh BUILD_DIR" >&2; exit 2; }
build="$(cd "$1" && pwd)"
cache="${FIXTURE_CHROOT_CACHE:-/var/cache/testfixture}"
suite=bookworm
mirror="${FIXTURE_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
work="$(mktemp -d "${TMPDIR:-/tmp}/fixture-deb.XXXXXX")"
chroot_dir="$work/chroot"
board_pid=""

log() { printf '[check-package] %s\n' "$*" >&2; }
fail() { echo "check-package: $*" >&2; exit 1; }

unmount_chroot() {
    local m
    for m in dev/pts proc; do
        if mountpoint -q "$chroot_dir/$m" 2>/dev/null; then
            umount "$chroot_dir/$m" 2>/dev/null || umount -l "$chroot_dir/$m"
        fi
    done
}
cleanup() {
    [ -z "$board_pid" ] || { kill "$board_pid" 2>/dev/null || true; wait "$board_pid" 2>/dev/null || true; }
    unmount_chroot
    # Never remove a tree that still has something mounted in it.
    if grep -q " $work/" /proc/self/mounts; then
        echo "check-package: left $work: something is still mounted in it" >&2
    else
        rm -rf -- "$work"
    fi
}
trap cleanup EXIT

ensure_tools() {
    local missing=() p
    for p in lintian debootstrap dpkg-dev file; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    log "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Made as a station's developer makes it, with `./fixture package`, whose
# standard output is the package's path and nothing else.
build_package() {
    FIXTURE_BUILD_DIR="$build" "$root/fixture" package >"$work/package.out" 2>"$work/build.log" \
        || { tail -n 40 "$work/build.log" >&2; fail "./fixture package failed"; }
    deb="$(ls "$build"/testfixture_*.deb)"
    [ "$(cat "$work/package.out")" = "$deb" ] \
        || { cat "$work/package.out" >&2; fail "./fixture package printed more or other than the package's path"; }
    dbgsym="$(ls "$build"/testfixture-dbgsym_*.ddeb 2>/dev/null || true)"
    log "$deb"
}

check_control() {
    dpkg-deb --info "$deb" >"$work/info"
    grep -q "^ Package: testfixture$" "$work/info" || fail "wrong package name"
    # Computed from the binaries (libc among them), and the SQL drivers that
    # Qt loads without a link.
    for dependency in libc6 libqt5core5a libqt5gui5 libqt5widgets5 libqt5serialport5 libqt5network5 libqt5sql5 \
            libqt5sql5-sqlite libqt5sql5-psql; do
        grep -qE "^ Depends: (.*[ ,])?$dependency( |,|$)" "$work/info" || fail "no dependency on $dependency"
    done
    grep -qE "^ Maintainer: .+ <[^@ ]+@[^@ ]+\.[^@ ]+>$" "$work/info" || fail "no maintainer with a mail address"
    [ -n "$dbgsym" ] || fail "no debug symbols package beside the package"
}

check_contents() {
    dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
    local expected=(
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
        /usr/share/doc/testfixture/run-export.schema.json
        /usr/share/doc/testfixture/station.md
        /usr/share/doc/testfixture/operator.md
        /usr/share/doc/testfixture/limits-example.csv
        /usr/share/doc/testfixture/operator/1-ready.png
        /usr/share/doc/testfixture/copyright
        /usr/share/doc/testfixture/changelog.gz
        /usr/share/lintian/overrides/testfixture
        /usr/share/man/man1/standin-viewer.1.gz
        /usr/share/man/man1/fixture-board-sim.1.gz
    )
    # The station's tools, each with its manual page, wherever the build has them.
    local tool
    for tool in fixture-report fixture-password fixture-server; do
        [ -x "$build/bin/$tool" ] && expected+=("/usr/bin/$tool" "/usr/share/man/man1/$tool.1.gz")
    done
    local path
    for path in "${expected[@]}"; do
        grep -qx "$path" "$work/contents" || fail "the package lacks $path"
    done
    # Manual pages name installed paths, never the build tree's.
    dpkg -x "$deb" "$work/pages"
    if zgrep -l -F "$build" "$work/pages/usr/share/man/man1/"*.gz >&2; then
        fail "a manual page names the build tree"
    fi
    zgrep -q -F /usr/share/testfixture/scenarios "$work/pages/usr/share/man/man1/fixture-board-sim.1.gz" \
        || fail "fixture-board-sim's manual page does not name the installed scenarios"
    # The host SDK's headers are for building, not for a station.
    ! grep -q '^/usr/include' "$work/contents" || fail "the package carries headers"
    # Every binary is stripped; its debug information is in the dbgsym package.
    dpkg-deb --contents "$dbgsym" >"$work/dbgsym-contents"
    grep -q '/usr/lib/debug/.build-id/.*\.debug$' "$work/dbgsym-contents" \
        || fail "the debug symbols package holds no debug information"
}

run_lintian() {
    log "lintian $(lintian --version | awk '{print $2}')"
    # Every tag is listed, the overridden ones (O:) with their reasons; the
    # verdict is read from the tags, since lintian counts a shown override
    # as a failure of its own.
    lintian --display-info --show-overrides "$deb" >"$work/lintian.out" 2>&1 \
        || grep -qE '^[EWIO]: ' "$work/lintian.out" || { cat "$work/lintian.out" >&2; fail "lintian did not run"; }
    grep -v '^running with root privileges' "$work/lintian.out" | sed 's/^/[lintian] /' >&2
    local tag summary=""
    for tag in E W I O; do
        summary+="$tag: $(grep -c "^$tag: " "$work/lintian.out" || true)  "
    done
    log "lintian: $summary(E error, W warning, I info, O overridden)"
    ! grep -qE '^[EW]: ' "$work/lintian.out" || fail "lintian found an error, or a warning with no override"
}

check_unpacked() {
    local root_dir="$work/root"
    dpkg -x "$deb" "$root_dir"
    local out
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
    kill "$board_pid" 2>/dev/null || true; wait "$board_pid" 2>/dev/null || true; board_pid=""
    if "$root_dir/usr/bin/fixture-board-sim" --scenario no-such 2>"$work/unknown.err" >/dev/null; then
        fail "an unknown scenario was accepted"
    fi
    grep -q "$root_dir/usr/share/testfixture/scenarios" "$work/unknown.err" \
        || { cat "$work/unknown.err" >&2; fail "the simulator looks for scenarios outside the package"; }
    if [ -x "$root_dir/usr/bin/fixture-report" ]; then
        "$root_dir/usr/bin/fixture-report" --help >/dev/null || fail "the unpacked fixture-report does not run"
    fi
    log "contents checked; the unpacked viewer and simulator run"
}

# Prints why no chroot can be made here, or nothing.
chroot_obstacle() {
    [ "$(id -u)" -eq 0 ] || { echo "not root"; return; }
    command -v debootstrap >/dev/null || { echo "debootstrap is not installed"; return; }
    mkdir -p "$cache" 2>/dev/null && [ -w "$cache" ] || { echo "$cache is not writable"; return; }
}

# The clean Debian 12 system, made once per machine; a half-made one is never taken.
make_pristine_chroot() {
    local pristine="$cache/$suite-minbase"
    if [ ! -f "$pristine/.complete" ]; then
        log "making the clean $suite chroot in $pristine (once per machine)"
        rm -rf -- "$pristine.new"
        if ! timeout 900 debootstrap --variant=minbase "$suite" "$pristine.new" "$mirror" >"$work/debootstrap.log" 2>&1; then
            tail -n 20 "$work/debootstrap.log" >&2
            rm -rf -- "$pristine.new"
            return 1
        fi
        touch "$pristine.new/.complete"
        rm -rf -- "$pristine"
        mv "$pristine.new" "$pristine"
    fi
    echo "$pristine"
}

in_chroot() {
    env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
        timeout "$1" chroot "$chroot_dir" "${@:2}"
}

check_in_chroot() {
    local why
    why="$(chroot_obstacle)"
    if [ -n "$why" ]; then
        log "SKIPPED the install into a clean chroot: $why"
        return 0
    fi
    local pristine
    # One check at a time makes or copies the shared chroot.
    exec 9>"$cache/.lock"
    flock 9
    if ! pristine="$(make_pristine_chroot)"; then
        flock -u 9
        log "SKIPPED the install into a clean chroot: debootstrap could not make one from $mirror"
        return 0
    fi
    cp -a "$pristine" "$chroot_dir"
    mkdir -p "$cache/archives"
    cp "$cache/archives/"*.deb "$chroot_dir/var/cache/apt/archives/" 2>/dev/null || true
    flock -u 9

    cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf" 2>/dev/null || true
    mount -t proc proc "$chroot_dir/proc"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$chroot_dir/dev/pts"
    ln -sf pts/ptmx "$chroot_dir/dev/ptmx"
    cp "$deb" "$chroot_dir/tmp/"
    local name
    name="$(basename "$deb")"

    log "apt-get install ./$name in a clean $suite chroot"
    in_chroot 300 apt-get update -qq >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get update failed in the chroot"; }
    in_chroot 900 apt-get install -y -q "./tmp/$name" >>"$work/apt.log" 2>&1 \
        || { tail -n 40 "$work/apt.log" >&2; fail "the package does not install in a clean $suite chroot"; }
    cp -n "$chroot_dir/var/cache/apt/archives/"*.deb "$cache/archives/" 2>/dev/null || true

    cp "$root/tools/package-smoke.sh" "$chroot_dir/tmp/package-smoke.sh"
    in_chroot 300 bash /tmp/package-smoke.sh >"$work/smoke.log" 2>&1 \
        || { cat "$work/smoke.log" >&2; fail "the installed package does not run in the chroot"; }
    sed 's/^/[chroot] /' "$work/smoke.log" >&2
    unmount_chroot
    log "installed into a clean $suite chroot: the viewer, a simulated run and fixture-report run there"
}

ensure_tools
build_package
check_control
check_contents
run_lintian
check_unpacked
check_in_chroot
