#!/usr/bin/python3
"""Figures of whole-genome structures against their cooler file's balanced
counts: per chromosome its beads, cis and trans Spearman of distance with
c^(-1/3), mean radial position (a bead's distance from the genome's centroid
over the mean of all beads' distances) and whether it forms a territory (the
mean distance between its own beads below its mean distance to the other
chromosomes' beads); genome-wide the Spearman over every counted pair and
the mean distance within against between chromosomes. Beads without a
weight are left out.

  genome_figures.py COOL STRUCTURE... [--json OUT] [--raw]

--raw reads the raw counts (a run with -balance none) instead of the
balanced ones.
"""
import argparse
import json
import sys

import numpy as np
from scipy import stats


def read_structure(path):
    names, coords = [], []
    with open(path) as f:
        for line in f:
            chrom, _bead, x, y, z = line.split()
            names.append(chrom)
            coords.append((float(x), float(y), float(z)))
    return np.array(names), np.array(coords)


def figures(counts, weighted, names, coords):
    n = counts.shape[0]
    keep = weighted
    centre = coords[keep].mean(0)
    radial = np.linalg.norm(coords - centre, axis=1)
    radial = radial / radial[keep].mean()
    iu, ju = np.triu_indices(n, 1)
    both = keep[iu] & keep[ju]
    iu, ju = iu[both], ju[both]
    c = counts[iu, ju]
    d = np.linalg.norm(coords[iu] - coords[ju], axis=1)
    cis = names[iu] == names[ju]
    counted = c > 0

    def sp(mask):
        m = mask & counted
        return float(stats.spearmanr(d[m], c[m] ** (-1.0 / 3.0)).correlation) if m.sum() > 2 else float("nan")

    per = []
    for chrom in dict.fromkeys(names):
        own = names == chrom
        if (own & keep).sum() < 2:
            continue
        mine_i, mine_j = own[iu], own[ju]
        within = d[mine_i & mine_j].mean()
        between = d[mine_i ^ mine_j].mean()
        per.append({"chrom": str(chrom), "beads": int(own.sum()), "cis_spearman": sp(mine_i & mine_j),
                    "trans_spearman": sp(mine_i ^ mine_j), "radial": float(radial[own & keep].mean()),
                    "within": float(within), "between": float(between), "territory": bool(within < between)})
    return {"spearman": sp(np.ones_like(cis)), "within": float(d[cis].mean()), "between": float(d[~cis].mean()),
            "territories": sum(p["territory"] for p in per), "chromosomes": len(per), "per_chromosome": per}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("cool")
    ap.add_argument("structures", nargs="+")
    ap.add_argument("--json")
    ap.add_argument("--raw", action="store_true")
    args = ap.parse_args()
    import cooler

    clr = cooler.Cooler(args.cool)
    out = []
    for path in args.structures:
        names, coords = read_structure(path)
        chroms = list(dict.fromkeys(names))
        balance = not args.raw
        counts = np.asarray(clr.matrix(balance=balance).fetch(chroms[0]) if len(chroms) == 1 else
                            np.block([[clr.matrix(balance=balance).fetch(a, b) for b in chroms] for a in chroms]),
                            dtype=float)
        weighted = ~np.all(np.isnan(counts), axis=1)
        np.fill_diagonal(counts, 0.0)  # the diagonal is no pair of beads
        counts = np.nan_to_num(counts, nan=0.0)
        f = figures(counts, weighted, names, coords)
        f["structure"] = path
        out.append(f)
        print(f"{path}: spearman {f['spearman']:.4f}, within {f['within']:.1f} between {f['between']:.1f}, "
              f"territories {f['territories']}/{f['chromosomes']}", file=sys.stderr)
    if args.json:
        with open(args.json, "w") as fh:
            json.dump(out, fh, indent=1)


if __name__ == "__main__":
    main()
