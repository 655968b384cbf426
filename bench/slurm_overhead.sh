#!/usr/bin/env bash
# Packed Slurm sweeps against the local engine: the quantum-well width sweep
# through orvalis-sweep with --engine slurm (by default one array whose
# tasks, one per CPU of the cluster, claim chunks of the points as they go)
# and with --engine local (as many points at once as cores),
# in turns; prints min / median / max of the points per second of each and
# of the ratio slurm/local of each round.
#
#   bench/slurm_overhead.sh [BUILD_DIR]
#
# BUILD_DIR holds src/app/orvalis-sweep, src/app/orvalis-sweep-point and
# solver/1dpoi.exe (default: build-bench; Release). Needs a Slurm that
# answers: scripts/slurm-up starts a single-node one (as root). VALUES is the
# width sweep (default 5:24.95:0.05, 400 points), RUNS the rounds (default
# 3), SLURM_ARGS more options for the Slurm sweeps (e.g. --points-per-task
# 50), SWEEP_ARGS options for both engines (e.g. "--jobs 2 --keep collected":
# the same CPUs for both, and a long sweep that leaves only its summaries). The time is the whole command: start, folders, submission, every
# point, the collection and sweep.txt. The sweeps lie in
# BUILD_DIR/slurm-bench/ (not under /tmp) and are removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${1:-build-bench}
VALUES=${VALUES:-5:24.95:0.05}
RUNS=${RUNS:-3}
SLURM_ARGS=${SLURM_ARGS:-}
SWEEP_ARGS=${SWEEP_ARGS:-}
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
  # shellcheck disable=SC2086 # SWEEP_ARGS and SLURM_ARGS are lists of options
  "$BUILD/src/app/orvalis-sweep" "$WORK/Input/quantum_well.txt" --vary "W=$VALUES" \
    --collect el1 $SWEEP_ARGS --engine "$@" > "$WORK/last.log" 2>&1 ||
    { cat "$WORK/last.log" >&2; exit 1; }
  echo $(($(now_ms) - start))
}

points=$(python3 -c "
a, b, s = (float(x) for x in '$VALUES'.split(':'))
print(int(round((b - a) / s)) + 1)")
echo "slurm_overhead: W=$VALUES ($points points), $RUNS rounds, options: ${SWEEP_ARGS:-none}, slurm options: ${SLURM_ARGS:-none}"
local_ms=() slurm_ms=()
for r in $(seq 1 "$RUNS"); do
  local_ms+=("$(sweep local)")
  # shellcheck disable=SC2086
  slurm_ms+=("$(sweep slurm $SLURM_ARGS)")
  echo "  round $r: local ${local_ms[-1]} ms, slurm ${slurm_ms[-1]} ms"
done

python3 - "$points" "${local_ms[*]}" "${slurm_ms[*]}" <<'PY'
import statistics, sys
n = int(sys.argv[1])
local = [n / (int(x) / 1000) for x in sys.argv[2].split()]
slurm = [n / (int(x) / 1000) for x in sys.argv[3].split()]
ratio = [s / l for s, l in zip(slurm, local)]
def row(name, xs, fmt):
    print(f"{name:<22} " + " ".join(fmt.format(v) for v in (min(xs), statistics.median(xs), max(xs))))
print(f"{'points per second':<22} {'min':>8} {'median':>8} {'max':>8}")
row("local engine", local, "{:8.1f}")
row("slurm engine", slurm, "{:8.1f}")
row("slurm / local", ratio, "{:8.2f}")
PY
