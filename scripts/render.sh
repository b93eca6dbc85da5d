#!/usr/bin/env bash
# The README's picture: runs the README's first example (the bundled
# chromosome 1 sample as a cooler file, at 1 Mb on its counts, -seed 7) and
# takes a picture of its -html page in headless Chromium into
# docs/structure.png (or the path given). Needs a build (build/chromanneal),
# cooler, and what scripts/install-deps.sh installs (chromium,
# web/node_modules).
#
#   bash scripts/render.sh [OUT.png] [TOOL]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/structure.png}")
tool=$(realpath "${2:-build/chromanneal}")
shot=$(realpath scripts/page-screenshot.js)
sample=$(realpath examples/gm12878_chr1_contacts.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash scripts/make-sample-inputs.sh "$work" "$sample"
(cd "$work" && "$tool" -i sample.mcool::resolutions/1000000 -counts 1 -seed 7 -chrom chr1 -o chr1.txt -cif chr1.cif \
  -pdb chr1.pdb -html chr1.html >/dev/null)
mkdir -p "$(dirname "$out")"
node "$shot" "$work/chr1.html" "$out"
echo "wrote $out"
