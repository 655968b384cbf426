#!/usr/bin/env bash
# floor_bench.sh BUILD [ROUNDS]: orvalis-sweep --jobs 2 at --keep all and
# --keep collected beside the one-process floor, in the same rounds: one
# `1dpoi.exe --chain` per core over point folders made beforehand (the list
# cut in two halves, neighbours in value stay neighbours; the folders are
# not timed), writing every file, then `--write summary`. The three sweeps
# of bench/README.md: HEMT 200 biases -0.8 … +0.3 V, MOS 200 biases
# -2 … +3 V (--collect electrons), well 400 widths 5 … 24.95 nm (--collect
# el1). The floor's points are the sweep's own values (its dry run). Each
# round runs the four in turn, in fresh folders; every point is checked.
# Prints min / median / max wall s and the ratios of the medians.
#
# Pin it to two quiet cores, floor and tool alike:
#   taskset -c 6,7 bench/sweep/floor_bench.sh build-rel 7
# SWEEPS="mos qw" limits the sweeps; OLD=BUILD adds an earlier build's
# orvalis-sweep (--keep all and collected) to every round.
set -euo pipefail
build=$(cd "$1" && pwd)
rounds=${2:-5}
sweeps=${SWEEPS:-md mos qw}
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Output"
cp "$repo/workspace/Output/materials.txt" "$work/Output/"
cp "$build/solver/1dpoi.exe" "$work/Output/1dpoi.exe"
export ORVALIS_SOLVER_THREADS=1 # as the sweep engine runs our solver on every core

# setup SWEEP SAMPLE LINE WITH PLACEHOLDER VALUES COLLECT: LINE's first
# line starting so becomes WITH.
declare -A vary collect script
setup() {
  local sweep=$1 sample=$2 line=$3 with=$4 name=$5 values=$6
  script[$sweep]=$sample
  vary[$sweep]="$name=$values"
  collect[$sweep]=$7
  awk -v line="$line" -v with="$with" \
    'index($0, line) == 1 && !done { print with; done = 1; next } { print }' \
    "$repo/workspace/Input/$sample.txt" > "$work/Output/$sample.txt"
  grep -q "{$name}" "$work/Output/$sample.txt"
}
setup md modulation_doped "bias 0 " "bias {V}" V -0.8:0.3:0.0055276381909547 electrons
setup mos mos_capacitor "bias 1 " "bias {V}" V -2:3:0.025125628140703 electrons
setup qw quantum_well "layer GaAs   10" "layer GaAs {W}" W 5:24.95:0.05 el1

sweep_tool() { # TOOL SWEEP ARGS...
  local tool=$1 sweep=$2
  shift 2
  "$tool" "$work/Output/${script[$sweep]}.txt" --vary "${vary[$sweep]}" \
    --collect "${collect[$sweep]}" --jobs 2 "$@"
}

# Ready folders for the floor, from the sweep's own values.
ready() {
  local sweep=$1 sample=${script[$1]} name=${vary[$1]%%=*} i=0
  local values
  values=$(sweep_tool "$build/src/app/orvalis-sweep" "$sweep" --dry-run |
    awk -F'\t' '$1 == "vary" { print $3 }' | tr ',' ' ')
  for v in $values; do
    local d=$work/floor/$sweep/$(printf '%04d' $i)
    mkdir -p "$d"
    cp "$work/Output/materials.txt" "$d/"
    sed "s/{$name}/$v/" "$work/Output/$sample.txt" > "$d/$sample.txt"
    printf '%s\t%s\n' "$d" "$sample" >> "$work/floor/$sweep.list"
    i=$((i + 1))
  done
  local half=$(((i + 1) / 2))
  head -n $half "$work/floor/$sweep.list" > "$work/floor/$sweep.a"
  tail -n $((i - half)) "$work/floor/$sweep.list" > "$work/floor/$sweep.b"
  echo "$i" > "$work/floor/$sweep.count"
}

now() { date +%s.%N; }

floor() { # SWEEP WRITE: the two chains at once; fails when a point fails
  local sweep=$1 write=$2 base=$work/floor/$1
  "$work/Output/1dpoi.exe" --chain "$base.a" --write "$write" > "$work/out.a" &
  local a=$!
  "$work/Output/1dpoi.exe" --chain "$base.b" --write "$write" > "$work/out.b"
  wait $a
  [ "$(cat "$work/out.a" "$work/out.b" | awk '$3 == 0' | wc -l)" = "$(cat "$base.count")" ]
}

ours() { # TOOL SWEEP KEEP (the last sweep's folder removed beforehand, untimed)
  sweep_tool "$1" "$2" --keep "$3" > /dev/null
  [ "$(grep -c $'\tok\r$' "$work"/Output/sweeps/*/sweep.txt)" = "$(cat "$work/floor/$2.count")" ]
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc)"
for sweep in $sweeps; do
  ready "$sweep"
done
: > "$work/times"
for ((r = 0; r < rounds; r++)); do
  for sweep in $sweeps; do
    for run in "floor all" "floor summary" "ours all" "ours collected" \
      ${OLD:+"old all" "old collected"}; do
      set -- $run
      rm -rf "$work/Output/sweeps"
      t0=$(now)
      case $1 in
      floor) floor "$sweep" "$2" ;;
      ours) ours "$build/src/app/orvalis-sweep" "$sweep" "$2" ;;
      old) ours "$OLD/src/app/orvalis-sweep" "$sweep" "$2" ;;
      esac
      t1=$(now)
      echo "$sweep $1-$2 $(echo "$t1 - $t0" | bc)" >> "$work/times"
    done
  done
done
python3 - "$work/times" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    sweep, mode, wall = line.split()
    rows.setdefault(sweep, {}).setdefault(mode, []).append(float(wall))
for sweep, modes in rows.items():
    med = {m: statistics.median(t) for m, t in modes.items()}
    for mode, t in modes.items():
        t = sorted(t)
        floor = "floor-all" if mode.endswith("all") else "floor-summary"
        ratio = "" if mode.startswith("floor") else f"   {med[mode] / med[floor]:.2f}x {floor}"
        print(f"{sweep:>4} {mode:>15}: {t[0]:.3f} / {statistics.median(t):.3f} / {t[-1]:.3f} s{ratio}")
PY
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
