#!/usr/bin/env bash
# Builds chromanneal, writes the bundled Hi-C sample (human chromosome 1) as
# a multi-resolution cooler file, examples/run/sample.mcool (cooler's cload
# and zoomify, as a Hi-C pipeline writes it), and folds its 1 Mb matrix on
# its counts (-counts 1) in examples/run/: chr1.txt (the structure), chr1.cif
# and chr1.pdb (structure viewers), chr1.html (the page: open it in a
# browser) and beads.tsv.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
mkdir -p examples/run
bash scripts/make-sample-inputs.sh examples/run examples/gm12878_chr1_contacts.txt
cd examples/run
../../build/chromanneal -i sample.mcool::resolutions/1000000 -counts 1 -seed 7 -chrom chr1 -o chr1.txt \
  -cif chr1.cif -pdb chr1.pdb -html chr1.html -table beads.tsv
echo "Open examples/run/chr1.html in a browser."
