#!/usr/bin/env bash
# Makes the IMR90 whole-genome cooler at 2 Mb, balanced, from the matrix and
# bins of cooler's test files (Debian's python3-cooler): DIR/imr90.2000kb.cool.
# Usage: bench/genome/imr90-cooler.sh DIR
set -euo pipefail
dir=${1:?usage: imr90-cooler.sh DIR}
tests=/usr/share/doc/python3-cooler/tests.tar.xz
mkdir -p "$dir"
tar -xJf "$tests" -C "$dir" tests/data/hg19.IMR90-MboI.matrix.2000kb.npy tests/data/hg19.bins.2000kb.bed.gz
data=$dir/tests/data
zcat "$data/hg19.bins.2000kb.bed.gz" > "$dir/bins.bed"
# The upper triangle's pixels (diagonal included), 0-based bins, as cooler's COO reads them.
/usr/bin/python3 - "$data/hg19.IMR90-MboI.matrix.2000kb.npy" "$dir/pixels.coo" <<'PY'
import sys
import numpy as np
m = np.load(sys.argv[1])
i, j = np.nonzero(np.triu(m))
np.savetxt(sys.argv[2], np.column_stack([i, j, m[i, j]]), fmt="%d", delimiter="\t")
PY
cooler load -f coo "$dir/bins.bed" "$dir/pixels.coo" "$dir/imr90.2000kb.cool" 2> /dev/null
cooler balance --force "$dir/imr90.2000kb.cool" > /dev/null 2>&1
rm -rf "$dir/tests" "$dir/pixels.coo" "$dir/bins.bed"
echo "$dir/imr90.2000kb.cool"
