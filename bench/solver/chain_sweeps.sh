#!/usr/bin/env bash
# chain_sweeps.sh 1DPOI: the three sweeps of bench/README.md ("Chains") on
# 2 cores, over point folders made beforehand: a bare `xargs -P2` loop of
# single runs against one `1dpoi.exe --chain` per core (the list cut in two
# halves, neighbours in value stay neighbours), once writing every file and
# once `--write summary`. ROUNDS rounds (default 5), the modes taking turns;
# prints min / median / max wall time and the CPU of the solver processes.
# Every point's exit code is checked in every round.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$(realpath "$1")
rounds=${ROUNDS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
materials=$here/../../workspace/Output/materials.txt
input=$here/../../workspace/Input
export ORVALIS_SOLVER_THREADS=1 # as the sweep engine runs our solver

# make SWEEP SAMPLE KEY FORMAT VALUES...: one folder per value, KEY's line replaced.
make() {
  local sweep=$1 sample=$2 key=$3 format=$4
  shift 4
  local i=0
  for v in "$@"; do
    local dir=$work/$sweep/$(printf '%04d' $i)
    mkdir -p "$dir"
    cp "$materials" "$dir/materials.txt"
    # shellcheck disable=SC2059
    awk -v key="$key" -v line="$(printf "$format" "$v")" \
      'index($0, key) == 1 && !done { print line; done = 1; next } { print }' \
      "$input/$sample.txt" > "$dir/$sample.txt"
    printf '%s\t%s\n' "$dir" "$sample" >> "$work/$sweep.list"
    i=$((i + 1))
  done
  local n=$i half=$(((i + 1) / 2))
  head -n $half "$work/$sweep.list" > "$work/$sweep.a"
  tail -n $((n - half)) "$work/$sweep.list" > "$work/$sweep.b"
}
make md modulation_doped "bias " "bias %s" $(seq -0.8 0.0055276381909547 0.30001 | head -200)
make mos mos_capacitor "bias " "bias %s" $(seq -2 0.025125628140703 3.0001 | head -200)
make qw quantum_well "layer GaAs " "layer GaAs %s" $(seq 5 0.05 24.9501 | head -400)

# run MODE SWEEP: prints "wall cpu" in seconds; fails when a point fails.
run() {
  local mode=$1 sweep=$2
  python3 - "$mode" "$exe" "$work/$sweep" <<'PY'
import os, resource, subprocess, sys, time
mode, exe, base = sys.argv[1:]
before = resource.getrusage(resource.RUSAGE_CHILDREN)
start = time.perf_counter()
if mode == "xargs":
    # Each line "folder<TAB>name" as: cd folder && 1dpoi.exe name
    script = 'cd "$1" && exec "$0" "$2" > /dev/null'
    lines = open(base + ".list").read().split("\n")
    args = "\0".join(a for l in lines if l for a in l.split("\t")) + "\0"
    r = subprocess.run(["xargs", "-0", "-n2", "-P2", "sh", "-c", script, exe],
                       input=args.encode())
    ok = r.returncode == 0
else:
    write = "all" if mode == "chain" else "summary"
    procs = [subprocess.Popen([exe, "--chain", base + half, "--write", write],
                              stdout=subprocess.PIPE) for half in (".a", ".b")]
    outs = [p.communicate()[0].decode().split("\n") for p in procs]
    ok = all(p.returncode == 0 for p in procs) and all(
        l.split()[2] == "0" for o in outs for l in o if l)
    ok = ok and sum(1 for o in outs for l in o if l) == sum(
        1 for l in open(base + ".list") if l.strip())
wall = time.perf_counter() - start
after = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
if not ok:
    sys.exit("a point failed")
print(f"{wall:.4f} {cpu:.4f}")
PY
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for sweep in md mos qw; do
  for round in $(seq "$rounds"); do
    for mode in xargs chain summary; do
      echo "$sweep $mode $(run $mode $sweep)" >> "$work/times"
    done
  done
done
python3 - "$work/times" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    sweep, mode, wall, cpu = line.split()
    rows.setdefault((sweep, mode), []).append((float(wall), float(cpu)))
for (sweep, mode), t in rows.items():
    w = sorted(x[0] for x in t)
    c = sorted(x[1] for x in t)
    print(f"{sweep:>4} {mode:>8}: wall s {w[0]:.3f} / {statistics.median(w):.3f} / {w[-1]:.3f}"
          f"   CPU s {c[0]:.3f} / {statistics.median(c):.3f} / {c[-1]:.3f}")
PY
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
