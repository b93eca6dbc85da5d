#!/usr/bin/python3
"""Checks whole-genome runs (-chrom all, -counts 1) through independent
tools: a cooler file of three chromosomes whose counts fall with distance
in a known structure (made with the cooler library, balanced by it), folded
by the tool with -report, -cif, -pdb and two models.

- the report's figures per chromosome and genome-wide equal those of
  numpy and scipy over the structure files (bench/genome/genome_figures.py);
- gemmi reads the mmCIF and the PDB file with one chain per chromosome, in
  order, with its beads, one entity per chromosome, and bonds along each
  chain only;
- every chromosome forms a territory in the model;
- cis-only counts (the trans pixels left out) give each chromosome its own
  fold: its cis Spearman within 0.1 of a run of that chromosome alone;
- the same contacts as a 4DN pairs file (one line per count, #chromsize:
  lines) fold into the same bytes as the cooler file, for all and for a
  comma list.

    /usr/bin/python3 tests/run/genome_check.py TOOL SOURCE_DIR
"""
import json
import os
import subprocess
import sys
import tempfile

import warnings

import numpy as np
import pandas as pd

SIZES = {"chrA": 30, "chrB": 24, "chrC": 18}
BIN = 100000


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def truth():
    """Three random walks, side by side (each its own territory)."""
    rng = np.random.default_rng(4)
    parts = []
    for k, n in enumerate(SIZES.values()):
        walk = np.cumsum(rng.normal(size=(n, 3)), axis=0)
        parts.append(walk - walk.mean(0) + np.array([4.0 * k, 0.0, 0.0]))
    return np.vstack(parts)


def make_cooler(path, cis_only):
    import cooler

    x = truth()
    n = len(x)
    chrom = np.repeat(list(SIZES), list(SIZES.values()))
    d = np.linalg.norm(x[:, None] - x[None], axis=2)
    counts = np.floor(200.0 / np.maximum(d, 0.5) ** 3)
    if cis_only:
        counts[chrom[:, None] != chrom[None, :]] = 0
    i, j = np.nonzero(np.triu(counts, 1))
    starts = np.concatenate([np.arange(m) * BIN for m in SIZES.values()])
    bins = pd.DataFrame({"chrom": chrom, "start": starts, "end": starts + BIN})
    pixels = pd.DataFrame({"bin1_id": i, "bin2_id": j, "count": counts[i, j].astype(int)})
    cooler.create_cooler(path, bins, pixels, ordered=True)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the cis-only matrix converges slowly: its weights are as good
        cooler.balance_cooler(cooler.Cooler(path), store=True, ignore_diags=1, max_iters=1000)


def run(tool, work, args):
    r = subprocess.run([tool] + args, cwd=work, capture_output=True, text=True)
    if r.returncode != 0:
        fail(" ".join(args) + ": " + r.stdout + r.stderr)


def main():
    tool, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    sys.path.insert(0, os.path.join(source, "bench/genome"))
    import genome_figures as figures
    import cooler
    import gemmi

    with tempfile.TemporaryDirectory() as work:
        cool = os.path.join(work, "g.cool")
        make_cooler(cool, cis_only=False)
        run(tool, work, ["-i", cool, "-chrom", "all", "-counts", "1", "-res", "0.1", "-seed", "2", "-models", "2",
                         "-o", "g.txt", "-report", "r.json", "-cif", "g.cif", "-pdb", "g.pdb"])
        clr = cooler.Cooler(cool)
        counts = np.asarray(clr.matrix(balance=True)[:], dtype=float)
        weighted = ~np.all(np.isnan(counts), axis=1)
        counts = np.nan_to_num(counts, nan=0.0)
        np.fill_diagonal(counts, 0.0)
        for model in (1, 2):
            names, coords = figures.read_structure(os.path.join(work, f"g.{model}.txt"))
            expected = figures.figures(counts, weighted, names, coords)
            with open(os.path.join(work, f"r.{model}.json")) as f:
                report = json.load(f)
            got = [(c["chrom"], c["beads"], c["cis_spearman"], c["trans_spearman"], c["radial_position"])
                   for c in report["chromosomes"]]
            want = [(p["chrom"], p["beads"], p["cis_spearman"], p["trans_spearman"], p["radial"])
                    for p in expected["per_chromosome"]]
            if [g[:2] for g in got] != [w[:2] for w in want] or not np.allclose(
                    [g[2:] for g in got], [w[2:] for w in want], atol=1e-9):
                fail(f"model {model}: per chromosome {got} against numpy {want}")
            if not np.allclose([report["spearman"], report["genome"]["intra_mean_distance"],
                                report["genome"]["inter_mean_distance"]],
                               [expected["spearman"], expected["within"], expected["between"]], atol=1e-9):
                fail(f"model {model}: genome-wide figures {report['genome']} against {expected}")
            if expected["territories"] != len(SIZES):
                fail(f"model {model}: territories {expected['territories']} of {len(SIZES)}")
        total = sum(SIZES.values())
        for name in ("g.cif", "g.pdb"):
            st = gemmi.read_structure(os.path.join(work, name))
            st.setup_entities()
            if len(st) != 2:
                fail(f"{name}: {len(st)} models")
            chains = [(ch.name, len(ch)) for ch in st[0]]
            ids = list(SIZES) if name.endswith("cif") else ["A", "B", "C"]
            if chains != list(zip(ids, SIZES.values())):
                fail(f"{name}: chains {chains}")
            if len(st.entities) != len(SIZES):
                fail(f"{name}: {len(st.entities)} entities")
        doc = gemmi.cif.read(os.path.join(work, "g.cif"))
        conn = doc.sole_block().find("_struct_conn.", ["ptnr1_label_asym_id", "ptnr1_label_seq_id",
                                                       "ptnr2_label_asym_id", "ptnr2_label_seq_id"])
        bonds = [(r[0], int(r[1]), r[2], int(r[3])) for r in conn]
        if len(bonds) != total - len(SIZES) or any(a != c or d != b + 1 for a, b, c, d in bonds):
            fail(f"mmCIF bonds: {len(bonds)}, not along each chain only")
        conect = 0
        with open(os.path.join(work, "g.pdb")) as f:
            conect = sum(len(line[6:].split()) - 1 for line in f if line.startswith("CONECT"))
        if conect != 2 * (total - len(SIZES)):
            fail(f"PDB CONECT partners: {conect}")

        # The same contacts as pairs: the same bytes.
        pairs = os.path.join(work, "g.pairs")
        pix = clr.pixels(join=True)[:]
        with open(pairs, "w") as f:
            f.write("## pairs format v1.0\n")
            for chrom, size in clr.chromsizes.items():
                f.write(f"#chromsize: {chrom} {size}\n")
            f.write("#columns: readID chr1 pos1 chr2 pos2 strand1 strand2\n")
            for c1, s1, c2, s2, count in zip(pix["chrom1"], pix["start1"], pix["chrom2"], pix["start2"], pix["count"]):
                f.write(f". {c1} {s1 + 1} {c2} {s2 + 1} + +\n".replace(" ", "\t") * int(count))
        for chrom in ("all", "chrC,chrA"):
            outs = []
            for source in (cool, pairs):
                run(tool, work, ["-i", source, "-chrom", chrom, "-counts", "1", "-balance", "ice", "-res", "0.1",
                                 "-stages", "1", "-seed", "3", "-o", "p.txt"])
                with open(os.path.join(work, "p.txt")) as f:
                    outs.append(f.read())
            if outs[0] != outs[1] or not outs[0]:
                fail(f"-chrom {chrom}: the pairs file folds into other bytes than the cooler file")

        # Cis-only counts: each chromosome folds as it would alone.
        cis = os.path.join(work, "cis.cool")
        make_cooler(cis, cis_only=True)
        run(tool, work, ["-i", cis, "-chrom", "all", "-counts", "1", "-res", "0.1", "-seed", "2", "-o", "c.txt",
                         "-report", "c.json"])
        with open(os.path.join(work, "c.json")) as f:
            together = {c["chrom"]: c["cis_spearman"] for c in json.load(f)["chromosomes"]}
        for chrom in SIZES:
            run(tool, work, ["-i", cis, "-chrom", chrom, "-counts", "1", "-res", "0.1", "-seed", "2", "-o", "a.txt",
                             "-report", "a.json"])
            with open(os.path.join(work, "a.json")) as f:
                alone = json.load(f)["spearman"]
            if not together[chrom] > alone - 0.1:
                fail(f"{chrom}: cis Spearman {together[chrom]:.3f} in the genome, {alone:.3f} alone")
            print(f"{chrom}: cis Spearman {together[chrom]:.3f} in the genome, {alone:.3f} alone")
    print("genome runs: report, mmCIF, PDB and cis-only folds as expected")


if __name__ == "__main__":
    main()
