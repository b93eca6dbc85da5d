#!/usr/bin/python3
"""Makes a 4DN pairs file of the GM12878 Hi-C subsample that Debian's
python3-cooler-examples ships (100,000 read pairs, hg19, Rao et al. 2014),
for the workflow's test run.

    /usr/bin/python3 scripts/gm12878-pairs.py OUT.pairs[.gz] [TESTS_TARBALL]

TESTS_TARBALL defaults to /usr/share/doc/python3-cooler/tests.tar.xz; the
members are read from it directly, nothing is unpacked. The sample's lines are
"chrom1 pos1 strand1 chrom2 pos2 strand2" with strands as SAM flags (0 or 16);
the file written holds the header "## pairs format v1.0", "#shape: upper
triangle", one "#chromsize:" line per hg19 chromosome (sizes from the ends of
the 2 Mb bins in the same tarball) and "#columns:", then the pairs with
readID ".", each pair turned so that its first side comes first in the
chromosome order of the header, sorted by chr1, chr2, pos1, pos2. A name
ending in .gz is written gzip-compressed (without a time stamp, so the bytes
are the same on every run).
"""
import gzip
import io
import sys
import tarfile

PAIRS_MEMBER = "tests/data/hg19.GM12878-MboI.pairs.subsample.sorted.txt.gz"
BINS_MEMBER = "tests/data/hg19.bins.2000kb.bed.gz"
DEFAULT_TARBALL = "/usr/share/doc/python3-cooler/tests.tar.xz"


def read_member(tar, name):
    member = tar.extractfile(name)
    if member is None:
        sys.exit(f"{name} is missing from the tarball")
    return gzip.decompress(member.read()).decode()


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    out_path = argv[1]
    tarball = argv[2] if len(argv) == 3 else DEFAULT_TARBALL
    with tarfile.open(tarball) as tar:
        bins = read_member(tar, BINS_MEMBER)
        pairs_text = read_member(tar, PAIRS_MEMBER)

    # Chromosome sizes: the end of each chromosome's last bin, in the bins'
    # own order (chr1 ... chr22, chrX, chrY, chrM).
    sizes = {}
    for line in bins.splitlines():
        chrom, _start, end = line.split("\t")[:3]
        sizes[chrom] = max(sizes.get(chrom, 0), int(end))
    order = {chrom: rank for rank, chrom in enumerate(sizes)}

    strand = {"0": "+", "16": "-"}
    rows = []
    for line in pairs_text.splitlines():
        c1, p1, s1, c2, p2, s2 = line.split("\t")
        a = (order[c1], int(p1), c1, strand[s1])
        b = (order[c2], int(p2), c2, strand[s2])
        if b[:2] < a[:2]:
            a, b = b, a
        rows.append((a[0], b[0], a[1], b[1], a, b))
    rows.sort(key=lambda r: r[:4])

    out = io.StringIO()
    out.write("## pairs format v1.0\n")
    out.write("#sorted: chr1-chr2-pos1-pos2\n")
    out.write("#shape: upper triangle\n")
    out.write("#genome_assembly: hg19\n")
    for chrom, size in sizes.items():
        out.write(f"#chromsize: {chrom} {size}\n")
    out.write("#columns: readID chr1 pos1 chr2 pos2 strand1 strand2\n")
    for _, _, _, _, a, b in rows:
        out.write(f".\t{a[2]}\t{a[1]}\t{b[2]}\t{b[1]}\t{a[3]}\t{b[3]}\n")
    data = out.getvalue().encode()
    if out_path.endswith(".gz"):
        with open(out_path, "wb") as raw:
            with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0) as gz:
                gz.write(data)
    else:
        with open(out_path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv)
