#!/usr/bin/env bash
# Folds the bundled chromosome 1 sample at 1 Mb (-seed 7), writes it as PDB
# and renders it headless with PyMOL into docs/structure.png (or the path
# given). Needs a build (build/chromanneal) and Debian's pymol package.
#
#   bash scripts/render.sh [OUT.png] [TOOL]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/structure.png}")
tool=$(realpath "${2:-build/chromanneal}")
pml=$(realpath scripts/render.pml)
sample=$(realpath examples/gm12878_chr1_contacts.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$tool" -i "$sample" -res 1 -seed 7 -o structure.txt -pdb structure.pdb -chrom chr1 >/dev/null)
(cd "$work" && /usr/bin/python3 -m pymol -cq "$pml" >pymol.log) || { cat "$work/pymol.log"; exit 1; }
[ -s "$work/structure.png" ] || { cat "$work/pymol.log"; echo "PyMOL wrote no picture" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
mv "$work/structure.png" "$out"
echo "wrote $out"
