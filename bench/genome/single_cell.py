#!/usr/bin/python3
"""Single-cell whole-genome folds of one cell of an .scool file: 5 % of the
cell's contacts (pixels between two different bins, drawn with a fixed seed)
are withheld from a copy of the cell, the tool folds the copy
(-chrom all -counts 1 at -res), and the figures are:

- wall time and peak memory of one model, and of K models on K threads;
- the withheld contacts' median distance in the model over the median link
  (consecutive beads of a chromosome);
- the models' agreement: mean pairwise RMSD after superposition (Kabsch,
  reflections allowed, as the tool's ensembles superpose) over the radius
  of gyration.

  single_cell.py TOOL SCOOL CELL [--res 0.1] [--models 4] [--seed 1] [--extra "-w0 1"]
"""
import argparse
import itertools
import os
import resource
import subprocess
import tempfile
import time

import numpy as np


def read_structure(path):
    rows = []
    with open(path) as f:
        for line in f:
            chrom, _bead, x, y, z = line.split()
            rows.append((chrom, float(x), float(y), float(z)))
    return np.array([r[0] for r in rows]), np.array([r[1:] for r in rows])


def rmsd(a, b):
    a = a - a.mean(0)
    b = b - b.mean(0)
    u, _, vt = np.linalg.svd(b.T @ a)
    return float(np.sqrt(((b @ (u @ vt) - a) ** 2).sum() / len(a)))


def run(cmd, cwd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    start = time.time()
    r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
    if r.returncode != 0:
        raise SystemExit(" ".join(cmd) + ": " + r.stdout + r.stderr)
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return time.time() - start, max(peak, before) / 1024.0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("tool")
    ap.add_argument("scool")
    ap.add_argument("cell")
    ap.add_argument("--res", default="0.1")
    ap.add_argument("--models", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--extra", default="", help="more options of the tool's runs")
    args = ap.parse_args()
    import cooler

    tool = os.path.abspath(args.tool)
    clr = cooler.Cooler(f"{args.scool}::cells/{args.cell}")
    bins = clr.bins()[:][["chrom", "start", "end"]]
    pixels = clr.pixels()[:]
    rng = np.random.default_rng(args.seed)
    off = np.flatnonzero(pixels["bin1_id"].to_numpy() != pixels["bin2_id"].to_numpy())
    withheld = rng.choice(off, size=max(1, len(off) // 20), replace=False)
    kept = pixels.drop(index=withheld)
    with tempfile.TemporaryDirectory() as work:
        cool = os.path.join(work, "cell.cool")
        cooler.create_cooler(cool, bins, kept, ordered=True)
        base = [tool, "-i", cool, "-chrom", "all", "-counts", "1", "-res", args.res, "-seed", str(args.seed)] + \
            args.extra.split()
        one_time, one_memory = run(base + ["-o", "one.txt"], work)
        many_time, many_memory = run(base + ["-models", str(args.models), "-threads", str(args.models), "-o", "m.txt"],
                                     work)
        names, x = read_structure(os.path.join(work, "one.txt"))
        models = [read_structure(os.path.join(work, f"m.{k}.txt"))[1] for k in range(1, args.models + 1)]
    # Each bin's bead at -res: the chromosomes in the file's order, each
    # from the bead after the last one's.
    step = int(round(float(args.res) * 1e6))
    sizes = clr.chromsizes
    offset = dict(zip(sizes.index, np.concatenate([[0], np.cumsum(-(-sizes.to_numpy() // step))[:-1]])))
    bead_of = np.array([offset[c] for c in bins["chrom"]]) + bins["start"].to_numpy() // step
    w = pixels.loc[withheld]
    i, j = bead_of[w["bin1_id"].to_numpy()], bead_of[w["bin2_id"].to_numpy()]
    withheld_d = np.linalg.norm(x[i] - x[j], axis=1)
    same = names[1:] == names[:-1]
    links = np.linalg.norm(x[1:] - x[:-1], axis=1)[same]
    ratio = float(np.median(withheld_d) / np.median(links))
    rg = float(np.mean([np.sqrt(((m - m.mean(0)) ** 2).sum(1).mean()) for m in models]))
    pairs = [rmsd(a, b) for a, b in itertools.combinations(models, 2)]
    pair_names = [f"{p + 1}-{q + 1}" for p, q in itertools.combinations(range(len(models)), 2)]
    print(f"beads {len(x)}, contacts kept {len(kept)}, withheld {len(withheld)}")
    print(f"one model: {one_time:.1f} s, {one_memory:.0f} MB; {args.models} models on {args.models} threads: "
          f"{many_time:.1f} s ({many_time / one_time:.2f} x), {many_memory:.0f} MB")
    print(f"withheld contacts: median distance {np.median(withheld_d):.2f} = {ratio:.2f} x the median link "
          f"{np.median(links):.2f}")
    print(f"ensemble: mean pairwise RMSD {np.mean(pairs):.2f} = {np.mean(pairs) / rg:.3f} x Rg {rg:.2f}")
    print("pairs (x Rg): " + ", ".join(f"{n} {p / rg:.3f}" for n, p in zip(pair_names, pairs)))


if __name__ == "__main__":
    main()
