#!/usr/bin/env bash
# Times ensembles on the bundled sample: one model, then K models on K
# threads, for -res 0.5 -cost 1 and for a 10 kb two-stage run (-res 0.01),
# and prints the wall times and their ratio. K defaults to 2, 4 and the
# machine's cores.
#
#   bash scripts/time-ensemble.sh [K ...]
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/chromanneal ] || bash scripts/build.sh
tool=$(realpath build/chromanneal)
sample=$(realpath examples/gm12878_chr1_contacts.txt)
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(2 4 "$(nproc)")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

seconds() {  # options...: wall seconds of one run
  local start end
  start=$(date +%s.%N)
  "$tool" -i "$sample" -o s.txt -seed 7 "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

printf '%-18s %3s %10s %10s %7s\n' options K one_s K_s ratio
for options in "-res 0.5 -cost 1" "-res 0.01"; do
  for k in "${counts[@]}"; do
    # shellcheck disable=SC2086
    one=$(seconds $options)
    # shellcheck disable=SC2086
    many=$(seconds $options -models "$k" -threads "$k")
    printf '%-18s %3s %10.3f %10.3f %7.2f\n' "$options" "$k" "$one" "$many" "$(echo "$many / $one" | bc -l)"
  done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
