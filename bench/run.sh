#!/usr/bin/env bash
# Runs every benchmark of a build in turn: bench/run.sh <build dir>
# A benchmark that fails (it measured something that did not behave) does
# not stop the others; the script names it and ends non-zero at the end.
set -uo pipefail

build="${1:?usage: bench/run.sh <build dir>}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
failed=()
for b in "$build"/bin/bench_*; do
    [ -x "$b" ] || continue
    "$b" || failed+=("$(basename "$b")")
done
if [ ${#failed[@]} -gt 0 ]; then
    printf '[bench] failed: %s\n' "${failed[*]}" >&2
    exit 1
fi
