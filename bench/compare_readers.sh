#!/usr/bin/env bash
# Times our table reader against pandas read_csv(sep='\t') and numpy loadtxt
# on the same generated 100,000 x 45 table (60.8 MB) and prints min / median /
# max of each, peak memory, and the ratios.
#
#   bench/compare_readers.sh [BUILD_DIR]
#
# BUILD_DIR is a Release build configured with -DORVALIS_BUILD_BENCH=ON
# (default: build-bench). The readers take turns, one load each per round, so
# that a change in the machine's load hits all of them alike:
#  - first load: a fresh "orvalis-tabledump --summary" process per load, so it
#    includes process start and every first-touch page fault;
#  - reload: one reader loads the file again (as a chart's reader does), in a
#    fresh bench_table_reader process per round;
#  - pandas / numpy: one call each in a Python process that has imported them
#    already (interpreter start and imports are not counted).
# RUNS rounds (default 7); numpy, being slow, only in the first NUMPY_RUNS
# (default 3). Wall time and CPU time (user + system, all threads) are both
# shown: the machine may be shared. Peak memory: the maximum resident size of
# the fresh process minus that of the same program on a two-line table (its
# baseline); for pandas and numpy, the growth of the Python process's maximum
# resident size over its size after the imports.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
RUNS=${RUNS:-7}
NUMPY_RUNS=${NUMPY_RUNS:-3}
cmake --build "$BUILD" --target bench_table_reader orvalis-tabledump -j2 >/dev/null

TABLE=$(mktemp --suffix=.txt)
TINY=$(mktemp --suffix=.txt)
trap 'rm -f "$TABLE" "$TINY"' EXIT
"$BUILD/bench/table_reader/bench_table_reader" --write-table "$TABLE"
printf 'x\ty\n1\t2\n' >"$TINY"

# Debian's python3 has python3-pandas and python3-numpy.
/usr/bin/python3 - "$TABLE" "$TINY" "$BUILD" "$RUNS" "$NUMPY_RUNS" <<'PY'
import os, statistics, subprocess, sys, time

table, tiny, build, runs, numpy_runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
size = os.path.getsize(table)
dump = os.path.abspath(os.path.join(build, "tools", "orvalis-tabledump"))
bench = os.path.abspath(os.path.join(build, "bench", "table_reader", "bench_table_reader"))

def fresh(path):
    """wall s, cpu s, max resident bytes of one orvalis-tabledump --summary."""
    start = time.perf_counter()
    pid = os.posix_spawn(dump, [dump, "--summary", path], os.environ,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("orvalis-tabledump failed")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024

def reload():
    out = subprocess.run([bench, "--time", table, "1"], check=True, capture_output=True,
                         text=True).stdout.split()
    return float(out[0]), float(out[1])

CHILD = r"""
import resource, sys, time
import numpy as np, pandas as pd
table = sys.argv[1]
base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print("ready", flush=True)
for which in sys.stdin:
    which = which.strip()
    start, cpu = time.perf_counter(), time.process_time()
    if which == "pandas":
        data = pd.read_csv(table, sep="\t")
    else:
        data = np.loadtxt(table, delimiter="\t", skiprows=1)
    cpu = time.process_time() - cpu
    wall = time.perf_counter() - start
    assert data.shape == (100000, 45), data.shape
    del data
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(wall, cpu, (peak - base) * 1024, flush=True)
"""

class Python:
    """One Python process per peer, so each peer's peak is its own."""
    def __init__(self, which):
        self.which = which
        self.p = subprocess.Popen(["/usr/bin/python3", "-c", CHILD, table], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        assert self.p.stdout.readline().strip() == "ready"
    def load(self):
        self.p.stdin.write(self.which + "\n")
        self.p.stdin.flush()
        wall, cpu, peak = self.p.stdout.readline().split()
        return float(wall), float(cpu), int(peak)
    def close(self):
        self.p.stdin.close()
        self.p.wait()

baseline = min(fresh(tiny)[2] for _ in range(3))
names = ["orvalis, first load", "orvalis, reload", "pandas read_csv(sep='\\t')", "numpy loadtxt"]
walls = {n: [] for n in names}
cpus = {n: [] for n in names}
peaks = {n: 0 for n in names}
pandas, numpy = Python("pandas"), Python("numpy")
for r in range(runs):
    wall, cpu, rss = fresh(table)
    walls[names[0]].append(wall); cpus[names[0]].append(cpu)
    peaks[names[0]] = max(peaks[names[0]], rss - baseline)
    wall, cpu = reload()
    walls[names[1]].append(wall); cpus[names[1]].append(cpu)
    for name, peer, n in ((names[2], pandas, runs), (names[3], numpy, numpy_runs)):
        if r < n:
            wall, cpu, peak = peer.load()
            walls[name].append(wall); cpus[name].append(cpu)
            peaks[name] = max(peaks[name], peak)
pandas.close(); numpy.close()

def mmm(values):
    return f"{min(values):.3f} / {statistics.median(values):.3f} / {max(values):.3f}"

print(f"table: {size / 1e6:.1f} MB, 100000 x 45; {runs} rounds (numpy {numpy_runs}); "
      f"load average {os.getloadavg()[0]:.1f}; our baseline {baseline / 1e6:.1f} MB")
print(f"{'reader':28} {'wall s min / med / max':>24} {'cpu s min / med / max':>24} "
      f"{'peak MB':>8} {'peak/file':>9}")
for name in names:
    peak = peaks[name]
    memory = f"{peak / 1e6:8.1f} {peak / size:9.2f}" if peak else f"{'-':>8} {'-':>9}"
    print(f"{name:28} {mmm(walls[name]):>24} {mmm(cpus[name]):>24} {memory}")
print("ratios, peer / ours (median; from the slowest to the fastest of ours):")
for ours in names[:2]:
    for peer in names[2:]:
        def ratio(samples):
            o, p = samples[ours], statistics.median(samples[peer])
            return f"{p / max(o):.1f} / {p / statistics.median(o):.1f} / {p / min(o):.1f}x"
        print(f"  {peer} over {ours}: wall {ratio(walls)}, cpu {ratio(cpus)}")
PY
