#!/usr/bin/env bash
# Builds chromanneal and folds the bundled Hi-C sample (human chromosome 1)
# at 1 Mb on its counts (-counts 1) in examples/run/: chr1.txt (the
# structure), chr1.cif and chr1.pdb (structure viewers), chr1.html (the page:
# open it in a browser), beads.tsv and delta_matrix_out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
mkdir -p examples/run
cd examples/run
../../build/chromanneal -i ../gm12878_chr1_contacts.txt -res 1 -counts 1 -seed 7 -chrom chr1 -o chr1.txt \
  -cif chr1.cif -pdb chr1.pdb -html chr1.html -table beads.tsv
echo "Open examples/run/chr1.html in a browser."
