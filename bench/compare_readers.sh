#!/usr/bin/env bash
# Times our table reader against pandas read_csv(sep='\t') and numpy loadtxt
# on the same generated 100,000 x 45 table and prints the ratios.
#
#   bench/compare_readers.sh [BUILD_DIR]
#
# BUILD_DIR is a Release build configured with -DORVALIS_BUILD_BENCH=ON
# (default: build-bench). Our reader is timed two ways:
#  - reload: one reader loads the file again and again in one process (as a
#    chart's reader does, and as pandas and numpy run here: repeated calls in
#    one Python process);
#  - fresh process: "orvalis-tabledump --summary", one process per load, so
#    it includes process start and all first-touch page faults.
# Wall time is the best of RUNS runs (default 5); CPU time (user + system) is
# shown too because the machine is shared. Peak memory: the fresh process's
# maximum resident size for ours, the growth of the Python process for theirs.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
RUNS=${RUNS:-5}
cmake --build "$BUILD" --target bench_table_reader orvalis-tabledump -j2 >/dev/null

TABLE=$(mktemp --suffix=.txt)
trap 'rm -f "$TABLE"' EXIT
"$BUILD/bench/table_reader/bench_table_reader" --write-table "$TABLE"

# Debian's python3 has python3-pandas and python3-numpy.
/usr/bin/python3 - "$TABLE" "$BUILD/tools/orvalis-tabledump" "$RUNS" <<'PY'
import os, subprocess, sys, time

table, dump, runs = sys.argv[1], os.path.abspath(sys.argv[2]), int(sys.argv[3])
size = os.path.getsize(table)

def ours_reload():
    bench = os.path.join(os.path.dirname(dump), "..", "bench", "table_reader", "bench_table_reader")
    out = subprocess.run([bench, "--time", table, str(runs)], check=True, capture_output=True,
                         text=True).stdout.split()
    return float(out[0]), float(out[1]), None

def ours():
    walls, cpus, peak = [], [], 0
    for _ in range(runs):
        start = time.perf_counter()
        pid = os.posix_spawn(dump, [dump, "--summary", table], os.environ,
                             file_actions=[(os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0)])
        _, status, usage = os.wait4(pid, 0)
        walls.append(time.perf_counter() - start)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("orvalis-tabledump failed")
        cpus.append(usage.ru_utime + usage.ru_stime)
        peak = max(peak, usage.ru_maxrss * 1024)
    return min(walls), min(cpus), peak

CHILD = r"""
import resource, sys, time
import numpy as np, pandas as pd
which, table, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
walls, cpus = [], []
for _ in range(runs):
    start, cpu = time.perf_counter(), time.process_time()
    if which == "pandas":
        data = pd.read_csv(table, sep="\t")
    else:
        data = np.loadtxt(table, delimiter="\t", skiprows=1)
    cpus.append(time.process_time() - cpu)
    walls.append(time.perf_counter() - start)
    assert data.shape == (100000, 45), data.shape
    del data
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(min(walls), min(cpus), (peak - base) * 1024)
"""

def python_reader(which, n):
    out = subprocess.run(["/usr/bin/python3", "-c", CHILD, which, table, str(n)],
                         check=True, capture_output=True, text=True).stdout.split()
    return float(out[0]), float(out[1]), int(out[2])

results = {
    "orvalis, reload": ours_reload(),
    "orvalis, fresh process": ours(),
    "pandas read_csv(sep='\\t')": python_reader("pandas", runs),
    "numpy loadtxt": python_reader("numpy", max(1, runs // 3)),
}
print(f"table: {size / 1e6:.1f} MB, 100000 x 45, runs: {runs}")
print(f"{'reader':32} {'wall s':>8} {'cpu s':>8} {'MB/s':>8} {'peak MB':>8} {'peak/file':>9}")
for name, (wall, cpu, peak) in results.items():
    memory = f"{peak / 1e6:8.1f} {peak / size:9.2f}" if peak else f"{'-':>8} {'-':>9}"
    print(f"{name:32} {wall:8.3f} {cpu:8.3f} {size / 1e6 / wall:8.1f} {memory}")
for ours_name in ("orvalis, reload", "orvalis, fresh process"):
    ow, oc, _ = results[ours_name]
    for name, (wall, cpu, _) in list(results.items())[2:]:
        print(f"{name} / {ours_name}: wall {wall / ow:.2f}x, cpu {cpu / oc:.2f}x")
PY
