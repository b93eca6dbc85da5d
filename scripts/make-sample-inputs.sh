#!/usr/bin/env bash
# Writes the bundled sample (two positions a line, chr1) in the other input
# formats into DIR, for the tests that compare runs from every format:
#   sample.pairs     4DN pairs without #chromsize, so that the bead count
#                    follows the largest position as for the plain file;
#   sample.pairs.gz  the same in two gzip members;
#   sample.10k.cool  `cooler cload pairs` at 10 kb, chr1's size being the
#                    largest position plus one, so that every bin count
#                    equals the plain file's bead count;
#   sample.mcool     `cooler zoomify` of it at 10 kb, 100 kb, 500 kb and 1 Mb;
#   sample_10000.matrix and sample_10000_abs.bed
#                    the 10 kb cooler as HiC-Pro files, by `cooler dump`
#                    (bins numbered from 1).
# Usage: make-sample-inputs.sh DIR SAMPLE (used by the tests and the benchmarks)
set -euo pipefail
dir=$1
sample=$2
largest=$(awk '{ for (i = 1; i <= NF; i++) if ($i + 0 > m) m = $i + 0 } END { printf "%d", m }' "$sample")
printf 'chr1\t%d\n' $((largest + 1)) > "$dir/chr1.sizes"
{
  printf '## pairs format v1.0\n#columns: readID chr1 pos1 chr2 pos2 strand1 strand2\n'
  awk 'BEGIN { OFS = "\t" } { print "r" NR, "chr1", $1, "chr1", $2, "+", "+" }' "$sample"
} > "$dir/sample.pairs"
half=$(($(wc -l < "$dir/sample.pairs") / 2))
{
  head -n "$half" "$dir/sample.pairs" | gzip -c
  tail -n "+$((half + 1))" "$dir/sample.pairs" | gzip -c
} > "$dir/sample.pairs.gz"
cooler cload pairs -c1 2 -p1 3 -c2 4 -p2 5 "$dir/chr1.sizes:10000" "$dir/sample.pairs" "$dir/sample.10k.cool" 2> "$dir/cload.log"
cooler zoomify -r 10000,100000,500000,1000000 -o "$dir/sample.mcool" "$dir/sample.10k.cool" 2> "$dir/zoomify.log"
cooler dump -t bins "$dir/sample.10k.cool" | awk 'BEGIN { OFS = "\t" } { print $1, $2, $3, NR }' > "$dir/sample_10000_abs.bed"
cooler dump -t pixels "$dir/sample.10k.cool" | awk 'BEGIN { OFS = "\t" } { print $1 + 1, $2 + 1, $3 }' > "$dir/sample_10000.matrix"
