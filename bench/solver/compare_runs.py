#!/usr/bin/env python3
"""compare_runs.py NEW_1DPOI OLD_1DPOI OLD_MATERIALS SCRIPT...: whole 1dpoi.exe
runs of each script, the two builds alternating run by run (N runs each
after 3 warm-ups, default 40), so that a changing load hits both alike.
Prints min / median / max wall and CPU (user + system) time per build and
the new build's median and minimum against the old one's."""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
new, old, old_materials = (os.path.abspath(a) for a in sys.argv[1:4])
runs = int(os.environ.get("N", "40"))
builds = {"old": (old, old_materials),
          "new": (new, os.path.join(here, "..", "..", "workspace", "Output", "materials.txt"))}
work = tempfile.mkdtemp()
try:
    for script in sys.argv[4:]:
        name = os.path.splitext(os.path.basename(script))[0]
        for who, (exe, materials) in builds.items():
            os.makedirs(os.path.join(work, who))
            shutil.copy(materials, os.path.join(work, who, "materials.txt"))
            shutil.copy(script, os.path.join(work, who, name + ".txt"))
        times = {"old": ([], []), "new": ([], [])}
        for i in range(runs + 3):
            for who in ("old", "new") if i % 2 == 0 else ("new", "old"):
                r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
                t0 = time.perf_counter()
                subprocess.run([builds[who][0], name], cwd=os.path.join(work, who),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
                t1 = time.perf_counter()
                r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
                if i >= 3:
                    times[who][0].append(t1 - t0)
                    times[who][1].append(r1.ru_utime - r0.ru_utime + r1.ru_stime - r0.ru_stime)
        line = []
        for who in ("old", "new"):
            w, c = times[who]
            line.append(f"{who} wall {min(w)*1e3:.1f} / {statistics.median(w)*1e3:.1f} / "
                        f"{max(w)*1e3:.1f} ms, CPU {min(c)*1e3:.1f} / "
                        f"{statistics.median(c)*1e3:.1f} / {max(c)*1e3:.1f} ms")
        wo, wn = times["old"][0], times["new"][0]
        print(f"{name:>18}: " + " | ".join(line) +
              f" | median {100*(statistics.median(wn)/statistics.median(wo)-1):+.1f} %, "
              f"min {100*(min(wn)/min(wo)-1):+.1f} %", flush=True)
        for who in builds:
            shutil.rmtree(os.path.join(work, who))
finally:
    shutil.rmtree(work)
