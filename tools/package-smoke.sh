#!/usr/bin/env bash
# Runs on a system where the package is installed and nothing else of the
# project is (tools/check-package.sh runs it in a clean chroot): the viewer
# loads the installed plug-in, one simulated production run passes and
# leaves its records, the station's tools run.
set -euo pipefail
fail() { echo "package-smoke: $*" >&2; exit 1; }
work="$(mktemp -d)"
board_pid=""
cleanup() {
    [ -z "$board_pid" ] || { kill "$board_pid" 2>/dev/null || true; wait "$board_pid" 2>/dev/null || true; }
    rm -rf -- "$work"
}
trap cleanup EXIT
# No display here: the viewer falls back on the offscreen platform itself.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
# As on a new user's account, the settings file's folder is not there yet:
# the viewer makes what it needs.
export FIXTURE_SETTINGS_FILE="$work/first-start/.config/standin-viewer.ini"
export XDG_DATA_HOME="$work/first-start/.local/share"

out="$(standin-viewer --show-and-exit 2>&1)" || { echo "$out" >&2; fail "standin-viewer --show-and-exit failed"; }
grep -q "^Loaded plug-in: Test Fixture, version 0.0.1" <<<"$out" \
    && grep -q "from /usr/lib/testfixture/plugins/libtestfixtureplugin.so" <<<"$out" \
    || { echo "$out" >&2; fail "the viewer did not load the installed plug-in"; }
echo "standin-viewer --show-and-exit: loaded the installed plug-in"

fixture-report --help >/dev/null || fail "fixture-report --help failed"
echo "fixture-report --help: runs"
line="$(printf 'not-the-default\n' | fixture-password)" || fail "fixture-password failed"
grep -q '^debugPasswordHash=pbkdf2-sha256\$' <<<"$line" || { echo "$line" >&2; fail "fixture-password printed no hash line"; }
echo "fixture-password: prints the settings line"
if command -v fixture-server >/dev/null; then
    # Without a command it prints its usage and exits 2: it runs.
    rc=0
    fixture-server >/dev/null 2>"$work/server.err" || rc=$?
    [ "$rc" -eq 2 ] && grep -q '^usage: fixture-server init' "$work/server.err" \
        || { cat "$work/server.err" >&2; fail "fixture-server does not run (exit $rc)"; }
    echo "fixture-server: runs"
fi

# Starts the installed simulator with scenario $1 and sets `port` to its console.
start_board() {
    [ -z "$board_pid" ] || { kill "$board_pid" 2>/dev/null || true; wait "$board_pid" 2>/dev/null || true; }
    fixture-board-sim --quiet --scenario "$1" >"$work/board.out" 2>"$work/board.err" &
    board_pid=$!
    port=""
    for _ in $(seq 1 100); do
        port="$(head -n 1 "$work/board.out" 2>/dev/null || true)"
        [ -n "$port" ] && break
        kill -0 "$board_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$port" ] || { cat "$work/board.err" >&2; fail "the installed simulator did not start"; }
}

# One simulated production run against the installed simulator and scenario.
start_board healthy
mkdir -p "$work/records"
# The run is a new station's first: its settings file and folder are not
# there yet either.
station_settings="$work/new-station/.config/standin-viewer.ini"
rc=0
FIXTURE_SETTINGS_FILE="$station_settings" XDG_DATA_HOME="$work/new-station/.local/share" standin-viewer --port "$port" --logs "$work/records" \
    --operator /usr/share/testfixture/operator/healthy.op >"$work/viewer.log" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || { cat "$work/viewer.log" >&2; fail "the simulated run did not pass (exit $rc)"; }
summary="$(find "$work/records" -name 'WO *.log' -print -quit)"
[ -n "$summary" ] || fail "the run left no summary record"
grep -q '^LogEntry7,.*,True,' "$summary" || { cat "$summary" >&2; fail "the summary record is not a passed run"; }
echo "simulated run: passed; $(basename "$summary"): $(head -n 1 "$summary")"
grep -q '^insertions=' "$station_settings" 2>/dev/null \
    || { cat "$work/viewer.log" >&2; fail "the new station's settings file holds no insertion counts"; }
echo "new station: its settings file was made, with the run's insertion counts"

# The results file is written through Qt's SQLite driver, which the package
# depends on without linking; the report reads it back.
[ "$(head -c 15 "$work/records/results.sqlite" 2>/dev/null)" = "SQLite format 3" ] \
    || { cat "$work/viewer.log" >&2; fail "no results database: the SQLite driver is missing?"; }
fixture-report "$work/records/results.sqlite" --mode all >"$work/report.txt" 2>&1 \
    || { cat "$work/report.txt" >&2; fail "fixture-report could not read the run's results file"; }
grep -q "01-02-3" "$work/report.txt" || { cat "$work/report.txt" >&2; fail "the report does not show the run's work order"; }
echo "fixture-report: reads the run's results file"

# A simulation run of a board that reports its rails, held to the example
# limits file the package ships: the device's own row (VBUS 4.85 .. 5.15)
# wins over the script's limits and the "*" row.
limits=/usr/share/doc/testfixture/limits-example.csv
[ "$(head -n 1 "$limits" 2>/dev/null)" = "part_number,name,low,high,unit" ] \
    || fail "no example limits file at $limits"
start_board rails
mkdir -p "$work/rails-records"
printf '[TestFixture]\nrunMode=simulation\nlimitsFile=%s\n' "$limits" >"$work/rails-station.ini"
rc=0
FIXTURE_SETTINGS_FILE="$work/rails-station.ini" XDG_DATA_HOME="$work/rails-station" standin-viewer --port "$port" \
    --logs "$work/rails-records" --operator /usr/share/testfixture/operator/healthy.op >"$work/rails-viewer.log" 2>&1 \
    || rc=$?
[ "$rc" -eq 0 ] || { cat "$work/rails-viewer.log" >&2; fail "the run with the example limits did not pass (exit $rc)"; }
status="$(find "$work/rails-records" -name 'Connection-*.log' -print -quit)"
grep -qF 'VBUS = 5.02 V (limits 4.85 .. 5.15)' "$status" 2>/dev/null \
    || { cat "$status" >&2; fail "the run's status log does not show the example file's limits"; }
echo "simulation run with the example limits file: passed; $(grep -F 'VBUS = ' "$status")"
