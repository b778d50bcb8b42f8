#!/usr/bin/env bash
# A production run on a real X server. Xvfb is started on a free display;
# the viewer with the plug-in runs there against the simulated board; the
# three labels of the shipped operator script are scanned with real X key
# events (XTest, through xdotool: Ctrl+B, the label, Return); then the
# scripted operator, who scans nothing itself, waits for the scanned values
# in the panel and does a healthy production run. When anything fails, a
# screenshot of the display is kept in ARTIFACT_DIR.
#   tests/display/realdisplay.sh BUILD_DIR ARTIFACT_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
[ $# -eq 2 ] || { echo "usage: realdisplay.sh BUILD_DIR ARTIFACT_DIR" >&2; exit 2; }
build="$(cd "$1" && pwd)"
artifacts="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/fixture-xvfb.XXXXXX")"
readonly startS=60 runS=300
name=realdisplay
# shellcheck source=tests/display/xsession.sh
source "$here/xsession.sh"

start_display "$startS"
start_board "$startS"

operator="$root/sim/operator/healthy.op"
mapfile -t labels < <(sed -n 's/^scan //p' "$operator")
[ "${#labels[@]}" -eq 3 ] || fail "expected three labels in $operator"
{
    echo "await mainBoardSnSpinBox 1001"
    echo "await daughterCardSnSpinBox 2002"
    echo "await serialNumSpinBox 57"
    grep -v '^scan ' "$operator"
} >"$work/operator.op"

mkdir -p "$work/logs"
"$build/bin/standin-viewer" --plugins "$build/viewer-plugins" --port "$port" --logs "$work/logs" \
    --operator "$work/operator.op" >"$work/viewer.out" 2>"$work/viewer.err" &
viewer=$!
pids+=("$viewer")
wait_for "$startS" grep -q "^Loaded plug-in: Test Fixture" "$work/viewer.out" || fail "the viewer did not load the plug-in"
window="$(timeout "$startS" xdotool search --sync --onlyvisible --name "^Stand-in Viewer$" | head -n 1)" \
    || fail "no viewer window on $DISPLAY"
xdotool windowfocus --sync "$window"

for label in "${labels[@]}"; do
    xdotool key --clearmodifiers ctrl+b
    xdotool type --delay 20 -- "$label"
    xdotool key Return
done
# The operator presses "Run Tests" only once the panel shows all three.
wait_for "$startS" grep -q "^operator: pressing Run Tests" "$work/viewer.out" \
    || fail "the scanned labels did not reach the panel"

for _ in $(seq 1 $((runS * 10))); do
    kill -0 "$viewer" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$viewer" 2>/dev/null && fail "the run did not end within ${runS} s"
rc=0
wait "$viewer" || rc=$?
[ "$rc" -eq 0 ] || fail "the viewer exited with $rc"
grep -q "^operator: run 1 succeeded" "$work/viewer.out" || fail "the run did not succeed"
! grep -q "^operator: scanning" "$work/viewer.out" || fail "the scripted operator scanned a label"
# The port given with --port is the stored one: no missing-port greeting.
! grep -q "Can't find last used serial port" "$work/viewer.out" || fail "the stored port was reported missing"
summary="$(find "$work/logs" -name 'WO *.log' | head -n 1)"
[ -n "$summary" ] || fail "no summary record"
# Device 57 with its part number, daughter card 2002, main board 1001: from the keys typed on the display.
grep -q '^LogEntry7,USB 3 Interface Board,57,.*,01-02-3,2002,[0-9]*,1001,[0-9]*,80-004410' "$summary" \
    || { cat "$summary" >&2; fail "the record does not carry the scanned labels"; }
echo "realdisplay: labels scanned on $DISPLAY and a healthy run recorded"
