# Sourced by the real-display tests: a private X server (Xvfb), the simulated
# board, clean-up of what they started and a failure report with a
# screenshot. The caller sets `name` (for messages), `build`, `artifacts`
# and `work` (a fresh folder, removed at exit), and may define
# `before_report` to gather more into $work before the report.
pids=()
# Files in $work whose ends are shown on a failure; the caller may add.
shown_logs=(viewer.out viewer.err board.log xvfb.log)

cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf -- "$work"
}
trap cleanup EXIT

fail() {
    echo "$name: $*" >&2
    if [ -n "${DISPLAY:-}" ]; then
        mkdir -p "$artifacts"
        local shot="$artifacts/$name-$(date +%Y%m%d-%H%M%S).png"
        if "$build/bin/xshot" "$shot"; then
            echo "$name: screenshot of the display: $shot" >&2
        fi
    fi
    if declare -F before_report >/dev/null; then before_report; fi
    local f
    for f in "${shown_logs[@]}"; do
        [ -s "$work/$f" ] && { echo "---- $f"; tail -n 60 "$work/$f"; } >&2
    done
    exit 1
}

# Waits up to $1 seconds for the command in the remaining arguments.
wait_for() {
    local seconds="$1"; shift
    local i
    for i in $(seq 1 $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Starts Xvfb on a free display (the server writes its number to fd 3) and
# points the viewer at it; waits up to $1 seconds.
start_display() {
    command -v Xvfb >/dev/null || fail "Xvfb is not installed (Debian: xvfb)"
    command -v xdotool >/dev/null || fail "xdotool is not installed"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    wait_for "$1" test -s "$work/display" || fail "Xvfb did not start"
    export DISPLAY=":$(head -n 1 "$work/display")"
    export QT_QPA_PLATFORM=xcb
}

# Starts the simulated healthy board (waits up to $1 seconds) and sets
# `port` to its line. The stored port is the board's, under the name the
# panel keeps it: no missing-port greeting covers the window.
start_board() {
    "$build/bin/fixture-board-sim" --scenario healthy >"$work/board.out" 2>"$work/board.log" &
    pids+=($!)
    wait_for "$1" test -s "$work/board.out" || fail "the simulated board did not start"
    port="$(head -n 1 "$work/board.out")"
    export FIXTURE_SETTINGS_FILE="$work/settings.ini"
    # A test's runs are simulated ones.
    printf '[TestFixture]\nport=%s\nrunMode=simulation\n' "${port#/dev/}" >"$FIXTURE_SETTINGS_FILE"
}
