#!/usr/bin/env bash
# The -html page of the bundled sample at 10 kb (24,923 beads) and of an
# ensemble of three such models: its size, and the milliseconds headless
# Chromium takes from opening it to the first drawn frame (median of 3,
# through tests/web/page_check.js --measure).
#
#   bash bench/html_page.sh [TOOL]    # TOOL defaults to build/chromanneal
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(realpath "${1:-build/chromanneal}")
sample=$(realpath examples/gm12878_chr1_contacts.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for run in "one|" "ensemble|-models 3 -threads 3"; do
  name=${run%%|*}
  read -r -a more <<<"${run#*|}"
  mkdir -p "$work/$name"
  (cd "$work/$name" && "$tool" -i "$sample" -res 0.01 -seed 7 -chrom chr1 -o s.txt -html page.html "${more[@]}" >/dev/null)
  times=()
  for _ in 1 2 3; do times+=("$(node tests/web/page_check.js --measure "$work/$name/page.html")"); done
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)
  printf '%s: %s bytes, drawn in %s ms (runs: %s)\n' "$name" "$(stat -c %s "$work/$name/page.html")" "$median" "${times[*]}"
done
