#!/usr/bin/python3
"""Checks the workflow's chromosome listing (workflow/scripts/genome_listing.py)
against cooler's own reading of cooler's test files (a .cool, an .mcool) and
against the #chromsize lines of a pairs file, plain and gzip-compressed; a
plain contacts list names no chromosome.

    /usr/bin/python3 tests/workflow/genome_listing_check.py REPOSITORY
"""
import gzip
import os
import sys
import tarfile
import tempfile

import cooler

TARBALL = "/usr/share/doc/python3-cooler/tests.tar.xz"
COOLER_FILES = ["yeast.10kb.cool", "toy.symm.upper.2.mcool"]


def main():
    repository = os.path.abspath(sys.argv[1])
    sys.path.insert(0, os.path.join(repository, "workflow", "scripts"))
    import genome_listing

    failures = []
    with tempfile.TemporaryDirectory() as work:
        with tarfile.open(TARBALL) as tar:
            for name in COOLER_FILES:
                member = tar.extractfile(f"tests/data/{name}")
                with open(os.path.join(work, name), "wb") as f:
                    f.write(member.read())
        for name in COOLER_FILES:
            path = os.path.join(work, name)
            uri = path
            if name.endswith(".mcool"):
                uri = f"{path}::{cooler.fileops.list_coolers(path)[0]}"
            expected = {str(k): int(v) for k, v in cooler.Cooler(uri).chromsizes.items()}
            got = genome_listing.chromosome_sizes(path)
            if list(got.items()) != list(expected.items()):
                failures.append(f"{name}: {got} against cooler's {expected}")

        header = ("## pairs format v1.0\n#chromsize: chr2 2000\n#chromsize: chr10 500\n"
                  "#columns: readID chr1 pos1 chr2 pos2 strand1 strand2\n.\tchr2\t1\tchr2\t9\t+\t+\n"
                  "#chromsize: late 1\n")
        plain, packed, contacts = (os.path.join(work, n) for n in ("p.pairs", "p.pairs.gz", "c.txt"))
        with open(plain, "w") as f:
            f.write(header)
        with gzip.open(packed, "wt") as f:
            f.write(header)
        with open(contacts, "w") as f:
            f.write("100 2000000\n")
        for path in (plain, packed):
            got = genome_listing.chromosome_sizes(path)
            # The header ends at the first line that is no header line.
            if list(got.items()) != [("chr2", 2000), ("chr10", 500)]:
                failures.append(f"{os.path.basename(path)}: {got}")
        if genome_listing.chromosome_sizes(contacts) != {}:
            failures.append("a plain contacts list named chromosomes")
    for failure in failures:
        print(failure)
    print("the chromosome listing is wrong" if failures else "the chromosome listing matches cooler and the headers")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
