#!/usr/bin/env bash
# time_runs.sh NEW_1DPOI [OLD_1DPOI [OLD_MATERIALS]]: whole 1dpoi.exe runs,
# process start to files written, of the scripts in runs/, timed by
# hyperfine (RUNS runs after WARMUP, default 20 and 3). Prints min / median /
# max wall time per script and solver. The old solver (a build of an earlier
# commit, with its own materials.txt) runs the scripts whose materials it knows.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
new=$(realpath "$1")
old=${2:+$(realpath "$2")}
oldMaterials=${3:+$(realpath "$3")}
runs=${RUNS:-20}
warmup=${WARMUP:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for script in "$here"/runs/*.txt; do
  name=$(basename "$script" .txt)
  for who in new old; do
    exe=$new materials=$here/../../workspace/Output/materials.txt
    if [ "$who" = old ]; then
      [ -n "$old" ] || continue
      exe=$old materials=${oldMaterials:-$materials}
    fi
    dir=$work/$who-$name
    mkdir -p "$dir"
    cp "$materials" "$dir/materials.txt"
    cp "$script" "$dir/$name.txt"
    if ! (cd "$dir" && "$exe" "$name" > /dev/null 2>&1); then
      echo "$name ($who): does not run"
      continue
    fi
    (cd "$dir" && hyperfine -N --runs "$runs" --warmup "$warmup" \
      --export-json "$dir/times.json" "$exe $name" > /dev/null)
    python3 - "$dir/times.json" "$name" "$who" <<'PY'
import json, statistics, sys
r = json.load(open(sys.argv[1]))["results"][0]
t = r["times"]
print(f"{sys.argv[2]:>10} {sys.argv[3]:>3}: wall s min {min(t):.3f} median "
      f"{statistics.median(t):.3f} max {max(t):.3f}; CPU s (mean user + system) "
      f"{r['user'] + r['system']:.3f}")
PY
  done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
