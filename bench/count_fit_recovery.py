#!/usr/bin/env python3
"""Scores the structure of a BM_CountFit run against the known walk its file
was drawn from (fit_N.xyz, written beside the files by the benchmark): the
Spearman correlation of pair distances with the true ones (every pair, and the
pairs more than --far beads apart), the RMSD after the best superposition and
scale, and the ratio of the radii of gyration, each chain in units of its own
mean link (bench/recovery/recovery.py's scores). Chains above --most beads are
scored on a fixed random sample of that many pairs.

  /usr/bin/python3 bench/count_fit_recovery.py s.txt /tmp/chromanneal_count_bench/fit_10000.xyz
"""
import argparse
import os
import sys

import numpy as np
from scipy.stats import spearmanr

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "recovery"))
from recovery import in_link_units, radius_of_gyration, superposed_rmsd  # noqa: E402


def pair_sample(n, most, rng):
    pairs = n * (n - 1) // 2
    if pairs <= most:
        return np.triu_indices(n, 1)
    i = rng.integers(0, n, size=2 * most)
    j = rng.integers(0, n, size=2 * most)
    keep = i < j
    return i[keep][:most], j[keep][:most]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("structure")
    parser.add_argument("truth")
    parser.add_argument("--far", type=int, default=160, help="far pairs: more than this many beads apart")
    parser.add_argument("--most", type=int, default=4_000_000, help="pairs scored at most")
    args = parser.parse_args()
    model = np.loadtxt(args.structure, ndmin=2)[:, -3:]
    true = np.loadtxt(args.truth, ndmin=2)
    if len(model) != len(true):
        raise SystemExit(f"{args.structure}: {len(model)} beads, {len(true)} in {args.truth}")
    m, t = in_link_units(model), in_link_units(true)
    i, j = pair_sample(len(m), args.most, np.random.default_rng(1))
    dm = np.linalg.norm(m[i] - m[j], axis=1)
    dt = np.linalg.norm(t[i] - t[j], axis=1)
    far = (j - i) > args.far
    rho = spearmanr(dm, dt).correlation
    rho_far = spearmanr(dm[far], dt[far]).correlation
    print("beads\tspearman\tspearman_far\trmsd\trg_ratio")
    print(f"{len(m)}\t{rho:.4f}\t{rho_far:.4f}\t{superposed_rmsd(m, t):.3f}\t"
          f"{radius_of_gyration(m) / radius_of_gyration(t):.3f}")


if __name__ == "__main__":
    main()
