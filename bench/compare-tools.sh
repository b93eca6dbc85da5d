#!/usr/bin/env bash
# Two or more builds of the tool on the same run, side by side: each runs
# the sample with ARGS N times, the builds taking turns, in a fresh
# directory each time; prints per build the least and the median CPU time
# (perf's task-clock, steadier than the wall time on a shared machine) and
# wall time.
#
#   bash bench/compare-tools.sh N "ARGS" TOOL...
#   bash bench/compare-tools.sh 11 "-res 0.1 -seed 7" /tmp/before/chromanneal build/chromanneal
set -euo pipefail
n=$1 args=$2
shift 2
sample=$(realpath "$(dirname "$0")/../examples/gm12878_chr1_contacts.txt")
command -v perf >/dev/null 2>&1 || { echo "needs perf (linux-perf)"; exit 1; }
tools=()
for t in "$@"; do tools+=("$(realpath "$t")"); done
declare -A cpu wall
for ((k = 0; k < n; k++)); do
  for t in "${tools[@]}"; do
    d=$(mktemp -d)
    start=$(date +%s%N)
    # shellcheck disable=SC2086
    ms=$(cd "$d" && perf stat -x, -e task-clock "$t" -i "$sample" $args 2>&1 >/dev/null | grep task-clock | cut -d, -f1)
    end=$(date +%s%N)
    rm -rf "$d"
    cpu[$t]+="$ms "
    wall[$t]+="$(((end - start) / 1000000)) "
  done
done
figures() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR] = $1} END {printf "least %.1f ms, median %.1f ms", a[1], a[int((NR + 1) / 2)]}'; }
for t in "${tools[@]}"; do
  echo "$t: CPU $(echo "${cpu[$t]}" | figures); wall $(echo "${wall[$t]}" | figures) ($n runs)"
done
