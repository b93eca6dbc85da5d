#!/usr/bin/python3
"""The continuous optimum of the count cost, for comparison with the tool's
lattice annealing: the same terms (counted pairs at s c^-alpha, chain links
without a count at L, observed zeros pushed past t0 with weight w0 f), minimised
over free 3D coordinates by L-BFGS from several starts, then scored as the
tool's report scores a chain (Spearman and Pearson of distance with c^(-1/3)
over counted pairs).

  stress_reference.py COOL [--out TSV] [--dump DIR] [--min-bins 50] [--balance weights]
  stress_reference.py COOL --genome [--balance weights] [--starts 1]

--genome fits every chromosome of the file together, as -chrom all does:
counted pairs within and between chromosomes, chain links within each only,
observed zeros between chromosomes weighed by the share of counted pairs
between them (the soft sphere of the tool is left out: the optimum of the
counts alone), and prints the Spearman over every counted pair.

--balance weights fits and scores the balanced counts instead (c w_i w_j by
the file's weight column; a bin without a weight keeps its chain links
only), as the tool's -balance weights does.

--dump writes each chromosome's cis pixels as a plain contacts file with a
count column, positions = bin start x (1 Mb / bin size), so that the tool at
-res 1 bins them exactly as the cooler file does.
"""
import argparse
import os
import sys

import numpy as np
from scipy import optimize, stats


def count_terms(counts, alpha, w0, link, zeros=True, masked=None):
    """The terms of the count cost for an n x n matrix of raw counts: pairs
    (i, j) with i < j, their wish distance, weight and whether one-sided
    (without the observed zeros when `zeros` is false, as on a fine chain).
    `masked` (n booleans) marks the beads without a weight, whose links weigh
    30 times a count."""
    n = counts.shape[0]
    iu, ju = np.triu_indices(n, 1)
    c = counts[iu, ju].astype(float)
    counted = c > 0
    has = np.zeros(n, bool)
    has[iu[counted]] = True
    has[ju[counted]] = True
    power = np.where(counted, np.maximum(c, 1e-300) ** -alpha, 0.0)
    adjacent = counted & (ju == iu + 1)
    med = np.median(power[adjacent]) if adjacent.any() else np.median(power[counted])
    s = link / med
    t0 = s * (0.5 * c[counted].min()) ** -alpha
    sep = ju - iu
    share = np.bincount(sep[counted], minlength=n) / np.maximum(n - np.arange(n), 1)
    target = np.zeros_like(c)
    weight = np.zeros_like(c)
    one_sided = np.zeros(c.shape, bool)
    target[counted] = s * c[counted] ** -alpha
    weight[counted] = 1.0
    link_only = ~counted & (sep == 1)
    target[link_only] = link
    weight[link_only] = 1.0
    zero = ~counted & (sep > 1) & has[iu] & has[ju] & zeros
    target[zero] = t0
    weight[zero] = w0 * share[sep[zero]]
    one_sided[zero] = True
    if masked is not None:
        stiff = (sep == 1) & (masked[iu] | masked[ju])
        weight[stiff] = 30.0
    keep = weight > 0
    return iu[keep], ju[keep], target[keep], weight[keep], one_sided[keep]


def genome_terms(counts, chain, alpha, w0, link):
    """The terms of the count cost of a genome: `chain` gives each bin's
    chromosome (an integer); separations, links and adjacent pairs exist
    only within a chromosome."""
    n = counts.shape[0]
    iu, ju = np.triu_indices(n, 1)
    c = counts[iu, ju].astype(float)
    counted = c > 0
    cis = chain[iu] == chain[ju]
    has = np.zeros(n, bool)
    has[iu[counted]] = True
    has[ju[counted]] = True
    power = np.where(counted, np.maximum(c, 1e-300) ** -alpha, 0.0)
    sep = ju - iu
    adjacent = counted & cis & (sep == 1)
    s = link / np.median(power[adjacent])
    t0 = s * (0.5 * c[counted].min()) ** -alpha
    share_cis = np.bincount(sep[counted & cis], minlength=n) / np.maximum(np.bincount(sep[cis], minlength=n), 1)
    share_trans = (counted & ~cis).sum() / max((~cis).sum(), 1)
    target = np.zeros_like(c)
    weight = np.zeros_like(c)
    one_sided = np.zeros(c.shape, bool)
    target[counted] = s * c[counted] ** -alpha
    weight[counted] = 1.0
    link_only = ~counted & cis & (sep == 1)
    target[link_only] = link
    weight[link_only] = 1.0
    zero = ~counted & ~link_only & has[iu] & has[ju]
    target[zero] = t0
    weight[zero] = np.where(cis[zero], w0 * share_cis[sep[zero]], w0 * share_trans)
    one_sided[zero] = True
    keep = weight > 0
    return iu[keep], ju[keep], target[keep], weight[keep], one_sided[keep]


def fit_genome(args):
    import cooler

    clr = cooler.Cooler(args.cool)
    counts = np.nan_to_num(np.asarray(clr.matrix(balance=args.balance == "weights")[:]), nan=0.0)
    bins = clr.bins()[:]
    chain = bins["chrom"].cat.codes.to_numpy() if hasattr(bins["chrom"], "cat") else \
        np.unique(bins["chrom"].to_numpy(), return_inverse=True)[1]
    n = counts.shape[0]
    terms = genome_terms(counts, chain, args.alpha, args.w0, args.link)
    rng = np.random.default_rng(1)
    best = None
    for _ in range(args.starts):
        x0 = rng.normal(scale=args.link * n ** (1.0 / 3.0), size=(n, 3))
        res = optimize.minimize(stress, x0.ravel(), args=terms, jac=True, method="L-BFGS-B",
                                options={"maxiter": 5000, "maxfun": 10000, "gtol": 1e-8})
        if best is None or res.fun < best.fun:
            best = res
    sp, pe, m = figures(best.x.reshape(-1, 3), counts)
    print(f"genome\t{n}\t{m}\t{best.fun:.6g}\t{sp:.4f}\t{pe:.4f}")


def stress(x, i, j, target, weight, one_sided):
    p = x.reshape(-1, 3)
    diff = p[i] - p[j]
    d = np.sqrt((diff * diff).sum(1))
    r = d - target
    r = np.where(one_sided, np.minimum(r, 0.0), r)
    value = (weight * r * r).sum()
    g = (2.0 * weight * r / np.maximum(d, 1e-12))[:, None] * diff
    grad = np.zeros_like(p)
    np.add.at(grad, i, g)
    np.add.at(grad, j, -g)
    return value, grad.ravel()


def fit(n, terms, starts, seed):
    rng = np.random.default_rng(seed)
    best = None
    for k in range(starts):
        if k == 0:
            # A straight line at the link distance: the chain unfolds from it.
            x0 = np.zeros((n, 3))
            x0[:, 0] = np.arange(n) * terms[2][terms[1] == terms[0] + 1].mean()
            x0 += rng.normal(scale=1.0, size=x0.shape)
        else:
            x0 = np.cumsum(rng.normal(scale=5.0, size=(n, 3)), axis=0)
        res = optimize.minimize(stress, x0.ravel(), args=terms, jac=True, method="L-BFGS-B",
                                options={"maxiter": 20000, "maxfun": 40000, "gtol": 1e-8})
        if best is None or res.fun < best.fun:
            best = res
    return best.x.reshape(-1, 3), best.fun


def figures(coords, counts):
    n = counts.shape[0]
    iu, ju = np.triu_indices(n, 1)
    c = counts[iu, ju].astype(float)
    counted = c > 0
    d = np.linalg.norm(coords[iu[counted]] - coords[ju[counted]], axis=1)
    wish = c[counted] ** (-1.0 / 3.0)
    return stats.spearmanr(d, wish).correlation, stats.pearsonr(d, wish)[0], int(counted.sum())


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("cool")
    ap.add_argument("--out", default="-")
    ap.add_argument("--dump")
    ap.add_argument("--min-bins", type=int, default=50)
    ap.add_argument("--alpha", type=float, default=1.0 / 3.0)
    ap.add_argument("--w0", type=float, default=0.1)
    ap.add_argument("--link", type=float, default=8.0)
    ap.add_argument("--starts", type=int, default=4)
    ap.add_argument("--balance", choices=["none", "weights"], default="none")
    ap.add_argument("--genome", action="store_true")
    args = ap.parse_args()
    if args.genome:
        print("chrom\tbins\tcounted_pairs\tstress\tspearman\tpearson")
        fit_genome(args)
        return

    import cooler  # only here: the terms above serve the report's check without it

    clr = cooler.Cooler(args.cool)
    binsize = clr.binsize
    scale = 1000000 // binsize
    rows = ["chrom\tbins\tcounted_pairs\tstress\tspearman\tpearson"]
    for chrom in clr.chromnames:
        counts = np.asarray(clr.matrix(balance=args.balance == "weights").fetch(chrom))
        masked = np.isnan(clr.bins().fetch(chrom)["weight"].to_numpy()) if args.balance == "weights" else None
        counts = np.nan_to_num(counts, nan=0.0)  # a masked bin has no count
        n = counts.shape[0]
        if n < args.min_bins:
            continue
        if args.dump:
            os.makedirs(args.dump, exist_ok=True)
            pix = clr.matrix(balance=False, as_pixels=True, join=True).fetch(chrom)
            with open(os.path.join(args.dump, chrom + ".txt"), "w") as f:
                for a, b, v in zip(pix["start1"], pix["start2"], pix["count"]):
                    f.write(f"{a * scale}\t{b * scale}\t{v}\n")
                # The last bin, with no count, so that the tool has every bin as a bead.
                last = (n - 1) * binsize * scale
                f.write(f"{last}\t{last}\t0\n")
        terms = count_terms(counts, args.alpha, args.w0, args.link, masked=masked)
        coords, value = fit(n, terms, args.starts, seed=1)
        sp, pe, m = figures(coords, counts)
        rows.append(f"{chrom}\t{n}\t{m}\t{value:.6g}\t{sp:.4f}\t{pe:.4f}")
        print(rows[-1], file=sys.stderr)
    text = "\n".join(rows) + "\n"
    if args.out == "-":
        sys.stdout.write(text)
    else:
        with open(args.out, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
