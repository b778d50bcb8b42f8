#!/usr/bin/env bash
# One simulated production run: the simulated board with a scenario, the
# stand-in viewer with the plug-in and a scripted operator (or a person).
#   sim/run-fixture.sh BUILD_DIR [--gui] [--manual] [--logs DIR]
#                      [--scenario NAME|FILE] [--packets SEED] [--operator FILE]
#   sim/run-fixture.sh --check [options]   checks the options only (no build needed)
# Exits with the scripted operator's code: 0 succeeded, 1 failed, 2 the
# operator script could not be carried out (or an option is wrong).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

scenario_names() {
    (cd "$here/scenarios" && find . -name '*.scn' | sed 's|^\./||; s|\.scn$||' | sort)
}

# One line per scenario: its name and the first sentence of the comment at
# the top of its file (up to its first colon or semicolon when that is long).
scenario_lines() {
    local name summary
    while IFS= read -r name; do
        summary="$(sed -n '/^#/!q; s/^# \{0,1\}//p' "$here/scenarios/$name.scn" | tr '\n' ' ' \
            | sed 's/\. .*/./; s/ *$//')"
        [ ${#summary} -le 90 ] || summary="$(sed 's/[:;] .*//' <<<"$summary")"
        printf '  %-26s %s\n' "$name" "$summary"
    done < <(scenario_names)
}

help() {
    cat <<EOF
./fixture run [--gui] [--manual] [--logs DIR] [--scenario NAME|FILE] [--packets SEED] [--operator FILE]

Runs one complete production test against the simulated board: starts the
board simulator on a pseudo-terminal, then the stand-in viewer with the
plug-in and a scripted operator (headless unless --gui). Prints the records
folder, the run's status log and its summary record. Exits 0 when the run
succeeded, 1 when it failed, 2 when the run could not be carried out.
The station runs in simulation mode (runMode=simulation), with the example
limits file (limitsFile=docs/limits-example.csv, or the package's copy).

  --logs DIR             records folder (the panel's log files base path);
                         default: a new folder under \$TMPDIR or /tmp
  --scenario NAME|FILE   the board's behaviour (default: rails, a good board
                         that reports a few rails, held to the example limits)
  --packets SEED         the board's output reaches the fixture cut into pieces
                         of 1 to 64 bytes up to 16 ms apart, as through a USB
                         serial adapter; the seed makes the cuts repeatable
  --operator FILE        operator script (default: sim/operator/healthy.op)
  --gui                  show the viewer on the display
  --manual               with --gui: no scripted operator, a person works the panel
  -h, --help             this text

Scenarios (sim/scenarios/, see its README.md):
$(scenario_lines)
EOF
}
usage() {
    help >&2
    exit 2
}
[ $# -ge 1 ] || usage
case "$1" in -h|--help) help; exit 0 ;; esac
check_only=0; build=""
if [ "$1" = "--check" ]; then
    check_only=1
else
    build="$(cd "$1" && pwd)"
fi
shift

gui=0; manual=0; logs=""; scenario="rails"; operator="$here/operator/healthy.op"; board_opts=()
while [ $# -gt 0 ]; do
    case "$1" in
        --gui) gui=1 ;;
        --manual) manual=1 ;;
        --logs) [ $# -ge 2 ] || usage; logs="$2"; shift ;;
        --scenario) [ $# -ge 2 ] || usage; scenario="$2"; shift ;;
        --operator) [ $# -ge 2 ] || usage; operator="$2"; shift ;;
        --packets) [ $# -ge 2 ] || usage; board_opts+=(--packets "$2"); shift ;;
        -h|--help) help; exit 0 ;;
        *) echo "run-fixture: unknown option '$1'" >&2; usage ;;
    esac
    shift
done
if [ "$manual" -eq 1 ] && [ "$gui" -eq 0 ]; then
    echo "run-fixture: --manual needs --gui (a person needs a screen)" >&2
    exit 2
fi
if [ "$manual" -eq 0 ] && [ ! -f "$operator" ]; then
    echo "run-fixture: no operator script '$operator'" >&2
    exit 2
fi
if [ ! -f "$scenario" ] && [ ! -f "$here/scenarios/${scenario%.scn}.scn" ]; then
    echo "run-fixture: no scenario file or name '$scenario'; the scenarios are:" >&2
    scenario_names | sed 's/^/  /' >&2
    exit 2
fi
[ "$check_only" -eq 0 ] || exit 0
# A run that cannot start takes away the folder it made.
made_logs=""
if [ -z "$logs" ]; then
    logs="$(mktemp -d "${TMPDIR:-/tmp}/fixture-run.XXXXXX")"
    made_logs="$logs"
elif [ ! -d "$logs" ]; then
    mkdir -p "$logs"
    made_logs="$logs"
fi
logs="$(cd "$logs" && pwd)"
[ -z "$made_logs" ] || made_logs="$logs"

# The viewer's settings live with the records, so the person's own are
# never touched and the wear counts carry over between runs into one folder.
# So does its data (the run journals): the simulated station is the folder.
export FIXTURE_SETTINGS_FILE="$logs/.sim/settings.ini"
export XDG_DATA_HOME="$logs/.sim/data"
if [ "$gui" -eq 0 ]; then
    export QT_QPA_PLATFORM=offscreen
fi

simdir="$logs/.sim"
mkdir -p "$simdir"

# Sets TestFixture/KEY to VALUE in the stand-in host's settings file,
# keeping the rest of it. QSettings reads an INI file as Latin-1: the value
# goes in quoted, with what is not printable ASCII escaped as QSettings
# itself writes it (UTF-16 units in hexadecimal; a hex digit right after an
# escape is escaped too, so that it is not read as part of it).
set_station_setting() {
    KEY="$1" VALUE="$2" perl -e '
        use strict; use warnings;
        my ($file, $key, $value) = ($ARGV[0], $ENV{KEY}, $ENV{VALUE});
        utf8::decode($value);
        my ($escaped, $after_escape) = ("", 0);
        for my $c (split //, $value) {
            my $code = ord $c;
            if ($c eq "\\" || $c eq "\"") {
                $escaped .= "\\" . $c; $after_escape = 0;
            } elsif ($code < 0x20 || $code > 0x7e || ($after_escape && $c =~ /[0-9a-fA-F]/)) {
                my @units = $code > 0xffff
                    ? (0xd800 + (($code - 0x10000) >> 10), 0xdc00 + (($code - 0x10000) & 0x3ff)) : ($code);
                $escaped .= sprintf("\\x%x", $_) for @units;
                $after_escape = 1;
            } else {
                $escaped .= $c; $after_escape = 0;
            }
        }
        my @lines;
        if (open my $in, "<", $file) { @lines = <$in>; close $in; }
        my ($group, $placed, @out) = ("", 0);
        for my $line (@lines) {
            $group = $1 if $line =~ /^\s*\[(.*)\]\s*$/;
            next if $group eq "TestFixture" && $line =~ /^\s*\Q$key\E\s*=/;
            push @out, $line;
            push(@out, "$key=\"$escaped\"\n"), $placed = 1 if !$placed && $line =~ /^\s*\[TestFixture\]\s*$/;
        }
        push @out, (@out && $out[-1] !~ /^\s*$/ ? "\n" : ""), "[TestFixture]\n", "$key=\"$escaped\"\n" unless $placed;
        open my $out, ">", "$file.new" or die "$file.new: $!\n";
        print $out @out;
        close $out or die "$file.new: $!\n";
        rename "$file.new", $file or die "$file: $!\n";
    ' "$FIXTURE_SETTINGS_FILE"
}
# A simulated station: its runs are simulation runs, which a line's report
# never counts as production, and the board's measurements are held to the
# example limits file (from this source tree, else as the package installs it).
limits_file="$here/../docs/limits-example.csv"
[ -f "$limits_file" ] || limits_file="/usr/share/doc/testfixture/limits-example.csv"
set_station_setting runMode simulation
if [ -f "$limits_file" ]; then
    set_station_setting limitsFile "$(cd "$(dirname "$limits_file")" && pwd)/$(basename "$limits_file")"
fi
# How many lines each summary file had before this run: the run's own
# lines are the ones after them.
: >"$simdir/summaries.before"
while IFS= read -r -d '' summary; do
    printf '%s\n%s\n' "$summary" "$(wc -l <"$summary")" >>"$simdir/summaries.before"
done < <(find "$logs" -name 'WO *.log' -print0 2>/dev/null)
board_out="$simdir/board.out"
"$build/bin/fixture-board-sim" --scenario "$scenario" "${board_opts[@]}" >"$board_out" 2>"$simdir/board.log" &
board_pid=$!
cleanup() { kill "$board_pid" 2>/dev/null || true; wait "$board_pid" 2>/dev/null || true; }
trap cleanup EXIT

port=""
for _ in $(seq 1 100); do
    port="$(head -n 1 "$board_out" 2>/dev/null || true)"
    [ -n "$port" ] && break
    kill -0 "$board_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "run-fixture: the simulated board did not start:" >&2
    cat "$simdir/board.log" >&2
    [ -z "$made_logs" ] || rm -rf -- "$made_logs"
    exit 2
fi

echo "[fixture] board console: $port (scenario: $scenario)"
echo "[fixture] records folder: $logs"

viewer=("$build/bin/standin-viewer" --plugins "$build/viewer-plugins" --port "$port" --logs "$logs")
rc=0
if [ "$manual" -eq 1 ]; then
    "${viewer[@]}" || rc=$?
else
    "${viewer[@]}" --operator "$operator" || rc=$?
fi

# The run's own record: the status log and the line(s) this run added to
# the summary files. Earlier runs in the same folder, on this work order or
# another, are not shown.
status_log="$(find "$logs" -name 'Connection-*.log' -newer "$board_out" 2>/dev/null | sort | tail -n 1)"
if [ -n "$status_log" ]; then
    echo "[fixture] status log: $status_log"
    cat "$status_log"
    echo
fi
while IFS= read -r -d '' summary; do
    before="$(grep -F -x -A1 -- "$summary" "$simdir/summaries.before" 2>/dev/null | sed -n 2p || true)"
    echo "[fixture] summary record: $summary"
    tail -n +"$(( ${before:-0} + 1 ))" -- "$summary"
done < <(find "$logs" -name 'WO *.log' -newer "$board_out" -print0 2>/dev/null | sort -z)
# No run started: nothing but the simulator's own files in a folder this
# script made. Say what the board did, and leave no empty records folder.
if [ -n "$made_logs" ] && [ -z "$(find "$logs" -path "$simdir" -prune -o -type f -print)" ]; then
    echo "[fixture] no run started; the board's log:"
    cat "$simdir/board.log"
    rm -rf -- "$made_logs"
    echo "[fixture] removed the empty records folder $logs"
    exit "$rc"
fi
echo "[fixture] records folder: $logs"
exit "$rc"
