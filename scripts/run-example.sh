#!/usr/bin/env bash
# Builds chromanneal and folds the bundled Hi-C sample (human chromosome 1)
# at 1 Mb in examples/run/: structure.txt, structure.pdb, structure.cif,
# beads.tsv and delta_matrix_out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
mkdir -p examples/run
cd examples/run
../../build/chromanneal -i ../gm12878_chr1_contacts.txt -res 1 -seed 7 -chrom chr1 -o structure.txt \
  -pdb structure.pdb -cif structure.cif -table beads.tsv
