#!/usr/bin/env bash
# The viewer closed in the middle of a run, on a real X server (Xvfb). The
# scripted operator starts a run against the simulated board and does not
# open the camera when asked, so the run waits for it; the viewer is then
# left through the display: its window closed as a window manager's close
# button does (HOW=window, a WM_DELETE_WINDOW message), or File > Exit typed
# with real X key events (HOW=menu: Alt+F, X). The viewer must end within a
# generous bound, with the run on record once with ERR0-9 in the summary
# file and the results database, its log files written and the board
# powered off. When anything fails, a screenshot is kept in ARTIFACT_DIR.
#   tests/display/closemidrun.sh BUILD_DIR ARTIFACT_DIR window|menu
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
[ $# -eq 3 ] || { echo "usage: closemidrun.sh BUILD_DIR ARTIFACT_DIR window|menu" >&2; exit 2; }
build="$(cd "$1" && pwd)"
artifacts="$2"
how="$3"
case "$how" in window|menu) ;; *) echo "closemidrun: HOW is window or menu" >&2; exit 2 ;; esac
work="$(mktemp -d "${TMPDIR:-/tmp}/fixture-xclose.XXXXXX")"
readonly startS=60 reachS=240 leaveS=30
readonly atCameraWait='(File->Open Device) [Ok]'
name="closemidrun-$how"
# shellcheck source=tests/display/xsession.sh
source "$here/xsession.sh"
shown_logs=(viewer.out viewer.err status.log xvfb.log)
before_report() {
    local status
    status="$(status_log)"
    [ -n "$status" ] && cp -- "$status" "$work/status.log"
    return 0
}

status_log() { find "$work/logs" -name 'Connection-*.log' 2>/dev/null | head -n 1; }
# The viewer's top-level windows, named as the viewer names it. xdotool gives
# up on an X error, as when a box closes while it reads the windows: the
# search then fails and is asked again.
viewer_windows() { xdotool search --onlyvisible --name "^Stand-in Viewer$" 2>/dev/null; }
has_viewer_window() { [ -n "$(viewer_windows)" ]; }
# The File menu shown: while the run waits for the camera, the only window of
# the viewer's besides its main window.
file_menu_open() {
    local w
    for w in $(xdotool search --onlyvisible --classname "^standin-viewer$" 2>/dev/null); do
        grep -qx -- "$w" <<<"$windows" || return 0
    done
    return 1
}
at_camera_wait() { local f; f="$(status_log)"; [ -n "$f" ] && grep -qF -- "$atCameraWait" "$f"; }

command -v sqlite3 >/dev/null || fail "sqlite3 is not installed"
start_display "$startS"
start_board "$startS"

# The camera is never opened: the run waits for it until the viewer goes.
{
    echo 'on "Please connect to" ok'
    cat "$root/sim/operator/healthy.op"
} >"$work/operator.op"

mkdir -p "$work/logs"
XDG_DATA_HOME="$work/data" "$build/bin/standin-viewer" --plugins "$build/viewer-plugins" --port "$port" --logs "$work/logs" \
    --operator "$work/operator.op" >"$work/viewer.out" 2>"$work/viewer.err" &
viewer=$!
pids+=("$viewer")
wait_for "$startS" has_viewer_window || fail "no viewer window on $DISPLAY"
wait_for "$reachS" at_camera_wait || fail "the run did not reach the camera wait"
kill -0 "$viewer" 2>/dev/null || fail "the viewer ended before it was closed"
# The viewer's top-level window as it is now; no box comes and goes while
# the run waits for the camera.
windows="$(viewer_windows)"
[ -n "$windows" ] || fail "no viewer window on $DISPLAY at the camera wait"

if [ "$how" = window ]; then
    for w in $windows; do
        echo "closing window $w" >>"$work/viewer.err"
        # xclose returns once the server has sent the message on.
        "$build/bin/xclose" "$w" || fail "could not ask the window to close"
    done
else
    xdotool windowfocus --sync "$(echo "$windows" | head -n 1)"
    xdotool key --clearmodifiers alt+f
    # X is typed into the menu, not into whatever has the focus before it.
    wait_for 30 file_menu_open || fail "the File menu did not open"
    xdotool key x
fi

for _ in $(seq 1 $((leaveS * 10))); do
    kill -0 "$viewer" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$viewer" 2>/dev/null && fail "the viewer did not end within ${leaveS} s of being closed"
rc=0
wait "$viewer" || rc=$?
# The host's own code, or the scripted operator's for a failed run.
[ "$rc" -eq 0 ] || [ "$rc" -eq 1 ] || fail "the viewer exited with $rc"
! grep -q '"Power Off |' "$work/viewer.out" || fail "a prompt was answered after the close"

status="$(status_log)"
console="$(find "$work/logs" -name 'Console-*.log' | head -n 1)"
summary="$(find "$work/logs" -name 'WO *.log' | head -n 1)"
[ -n "$status" ] && [ -n "$console" ] || fail "the log files are missing"
[ "$(grep -c 'ERR0-9 The viewer was closed during the test' "$status")" -eq 1 ] \
    || { cat "$status" >&2; fail "the status log does not list ERR0-9 once"; }
grep -q 'reboot: System halted' "$console" || fail "the board did not halt"
[ -n "$summary" ] || fail "no summary record"
[ "$(grep -c '^LogEntry7,' "$summary")" -eq 1 ] || { cat "$summary" >&2; fail "not one summary record"; }
[ "$(grep -o 'ERR0-9' "$summary" | wc -l)" -eq 1 ] || { cat "$summary" >&2; fail "the record does not carry ERR0-9 once"; }
rows="$(sqlite3 -readonly "$work/logs/results.sqlite" "SELECT passed || ':' || failure_codes FROM runs")"
[ "$(printf '%s\n' "$rows" | grep -c .)" -eq 1 ] || fail "not one run in the database: $rows"
case "$rows" in 0:*ERR0-9*) ;; *) fail "the database row does not carry ERR0-9: $rows" ;; esac
echo "closemidrun ($how): the viewer closed mid-run on $DISPLAY, the run recorded and the board powered off"
