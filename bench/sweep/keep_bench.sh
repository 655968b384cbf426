#!/bin/bash
# orvalis-sweep --jobs 2 at --keep all and --keep collected beside the floor:
# a bare `xargs -P2` loop of the solver over point folders made beforehand
# (the loop's folders are not timed). One round runs each once, in turn, in
# fresh folders; min / median / max of the wall times over ROUNDS rounds.
# With our solver the sweep runs chains; with SOLVER=a solver without the
# chain marker it runs point by point, as for a user's solver. OLD=a build
# folder of an earlier orvalis-sweep (no --keep) adds it to every round.
#
# Usage: [OLD=BUILD] bench/sweep/keep_bench.sh BUILD [ROUNDS [VALUES]]
#   BUILD   a build folder holding src/app/orvalis-sweep and solver/1dpoi.exe
#   ROUNDS  default 5
#   VALUES  the well widths, default 5:24.95:0.05 (400 points)
set -euo pipefail

build=$(cd "$1" && pwd)
rounds=${2:-5}
values=${3:-5:24.95:0.05}
repo=$(cd "$(dirname "$0")/../.." && pwd)
sweep_tool="$build/src/app/orvalis-sweep"
solver=${SOLVER:-$build/solver/1dpoi.exe}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/Output"
cp "$repo/workspace/Output/materials.txt" "$work/Output/"
cp "$solver" "$work/Output/1dpoi.exe"
sed 's/^layer GaAs   10$/layer GaAs   {W}/' "$repo/workspace/Input/quantum_well.txt" \
    > "$work/Output/quantum_well.txt"
grep -q '{W}' "$work/Output/quantum_well.txt"

# The widths as the sweep has them, from its own dry run.
widths=$("$sweep_tool" "$work/Output/quantum_well.txt" --vary "W=$values" --collect el1 \
    --dry-run | awk -F'\t' '$1 == "vary" { print $3 }' | tr ',' ' ')
count=$(wc -w <<< "$widths")

now() { date +%s.%N; }

# Ready folders for the loop: the filled script and materials.txt each.
ready_folders() {
    local root=$1 i=0
    mkdir -p "$root"
    for w in $widths; do
        local d="$root/p$i"
        mkdir -p "$d"
        sed "s/{W}/$w/" "$work/Output/quantum_well.txt" > "$d/quantum_well.txt"
        cp "$work/Output/materials.txt" "$d/"
        i=$((i + 1))
    done
}

xargs_loop() {
    local root=$1
    ls -d "$root"/p* | xargs -P2 -I{} sh -c 'cd "$1" && exec "$0" quantum_well > /dev/null' \
        "$work/Output/1dpoi.exe" {}
}

sweep_run() { # keep, or "old" for the OLD build's tool
    if [ "$1" = old ]; then
        "$OLD/src/app/orvalis-sweep" "$work/Output/quantum_well.txt" --vary "W=$values" \
            --collect el1 --jobs 2 > /dev/null
    else
        "$sweep_tool" "$work/Output/quantum_well.txt" --vary "W=$values" --collect el1 \
            --jobs 2 --keep "$1" > /dev/null
    fi
}

stats() { # min / median / max of the numbers on standard input
    sort -g | awk '{ v[NR] = $1 } END { printf "%.3f / %.3f / %.3f s", v[1], v[int((NR + 1) / 2)], v[NR] }'
}

declare -A times
for ((r = 0; r < rounds; r++)); do
    rm -rf "$work/loop"
    ready_folders "$work/loop"
    t0=$(now)
    xargs_loop "$work/loop"
    t1=$(now)
    # Every point ran, or the figures mean nothing.
    [ "$(ls "$work"/loop/p*/quantum_well_summary.txt | wc -l)" = "$count" ]
    times[xargs]+="$(echo "$t1 - $t0" | bc) "
    for keep in all collected ${OLD:+old}; do
        # The last sweep's folder goes before the clock starts.
        rm -rf "$work/Output/sweeps"
        t0=$(now)
        sweep_run "$keep"
        t1=$(now)
        [ "$(grep -c $'\tok\r$' "$work"/Output/sweeps/*/sweep.txt)" = "$count" ]
        times[$keep]+="$(echo "$t1 - $t0" | bc) "
    done
done

echo "$count points, $rounds rounds, wall min / median / max"
printf '%-32s %s\n' "xargs -P2 of ready folders" "$(tr ' ' '\n' <<< "${times[xargs]}" | grep . | stats)"
printf '%-32s %s\n' "orvalis-sweep --keep all" "$(tr ' ' '\n' <<< "${times[all]}" | grep . | stats)"
printf '%-32s %s\n' "orvalis-sweep --keep collected" "$(tr ' ' '\n' <<< "${times[collected]}" | grep . | stats)"
if [ -n "${OLD:-}" ]; then
    printf '%-32s %s\n' "orvalis-sweep of OLD" "$(tr ' ' '\n' <<< "${times[old]}" | grep . | stats)"
fi
