#!/usr/bin/env bash
# The Slurm engine's overhead per point: the quantum-well width sweep through
# orvalis-sweep with --engine slurm against the same sweep with --engine
# local, both with --jobs JOBS, and prints min / median / max of the wall
# time per point of each and of their difference.
#
#   bench/slurm_overhead.sh [BUILD_DIR]
#
# BUILD_DIR holds src/app/orvalis-sweep, src/app/orvalis-sweep-point and
# solver/1dpoi.exe (default: build-bench; Release). Needs a Slurm that
# answers: scripts/slurm-up starts a single-node one (as root). VALUES is the
# width sweep (default 5:20:1, 16 points), JOBS the points at once (default
# 2), RUNS the rounds (default 5); the engines take turns, one sweep each per
# round. The time is the whole command: start, submission, every point, the
# collection and sweep.txt. The sweeps lie in BUILD_DIR/slurm-bench/ (not
# under /tmp) and are removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${1:-build-bench}
VALUES=${VALUES:-5:20:1}
JOBS=${JOBS:-2}
RUNS=${RUNS:-5}
cmake --build "$BUILD" --target orvalis-sweep orvalis-sweep-point 1dpoi -j2 >/dev/null

if ! sinfo -h >/dev/null 2>&1; then
  echo "slurm_overhead: no Slurm answers (sinfo); start one with scripts/slurm-up" >&2
  exit 1
fi

WORK=$ROOT/$BUILD/slurm-bench
rm -rf "$WORK"
mkdir -p "$WORK/Output" "$WORK/Input"
trap 'rm -rf "$WORK"' EXIT
cp "$BUILD/solver/1dpoi.exe" "$WORK/Output/"
cp workspace/Output/materials.txt "$WORK/Output/"
sed 's/^layer GaAs   10$/layer GaAs   {W}/' workspace/Input/quantum_well.txt > "$WORK/Input/quantum_well.txt"

now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }

# One sweep; prints its wall time in ms.
sweep() {
  local start=$(now_ms)
  "$BUILD/src/app/orvalis-sweep" "$WORK/Input/quantum_well.txt" --vary "W=$VALUES" \
    --collect el1 --engine "$1" --jobs "$JOBS" > "$WORK/last.log" 2>&1 ||
    { cat "$WORK/last.log" >&2; exit 1; }
  echo $(($(now_ms) - start))
}

points=$(python3 -c "
a, b, s = (float(x) for x in '$VALUES'.split(':'))
print(int(round((b - a) / s)) + 1)")
echo "slurm_overhead: W=$VALUES ($points points), --jobs $JOBS, $RUNS rounds"
local_ms=() slurm_ms=()
for r in $(seq 1 "$RUNS"); do
  local_ms+=("$(sweep local)")
  slurm_ms+=("$(sweep slurm)")
  echo "  round $r: local ${local_ms[-1]} ms, slurm ${slurm_ms[-1]} ms"
done

python3 - "$points" "${local_ms[*]}" "${slurm_ms[*]}" <<'PY'
import statistics, sys
n = int(sys.argv[1])
local = [int(x) / n for x in sys.argv[2].split()]
slurm = [int(x) / n for x in sys.argv[3].split()]
over = [s - l for s, l in zip(slurm, local)]
def row(name, xs):
    print(f"{name:<22} {min(xs):8.1f} {statistics.median(xs):8.1f} {max(xs):8.1f}")
print(f"{'ms per point':<22} {'min':>8} {'median':>8} {'max':>8}")
row("local engine", local)
row("slurm engine", slurm)
row("slurm overhead", over)
PY
