#!/usr/bin/python3
"""Recovery of known structures from simulated Hi-C counts.

Each truth is a bead chain with known coordinates (links of about 1). Its
counts are drawn as Poisson(lambda * b_i * b_j * d_ij^-3) for every pair
i < j, with per-bin visibility biases b (log-normal, sigma 0.5, and a few bins
near zero; or b = 1 with --no-bias), at three depths:

  dense   almost every pair counted (95 % of pairs)
  tenth   about 10 % of pairs counted
  sparse  a few thousand contacts in all, mostly ones

Each case is written as a plain contacts file (bead i at position
i * 1e6 + 5e5, so -res 1 makes one bead per bin; beyond 2,000 beads 1e5 and
-res 0.1 -stages 1), the tool folds it with each
mode, and the model is scored against the truth: the Spearman correlation of
all pair distances, the RMSD after superposition with the best scale (mirror
allowed, in units of the truth's mean link) and the ratio of the radii of
gyration, each chain measured in units of its own mean link.

  recovery.py TOOL [--truths walk250,tads1000,helix250] [--depths dense,tenth,sparse]
              [--seeds 1,2,3] [--modes counts,cost] [--no-bias] [--true-weights] [--keep DIR]
              [--check BOUNDS] [--extra "OPTION..."]

--true-weights writes each case as a cooler file instead, its weight column
1 / b (no weight for the bins seen hardly at all), and folds it with
-balance weights: the balanced counts then follow the truth as the unbiased
counts do, which scores how the count cost follows balanced counts apart
from how well iterative correction finds the biases (on these chains it
finds them poorly: a bin's marginal is ruled by its few nearest contacts,
d^-3, so its weights spread from 0.5 to 5 even without biases).

--extra adds the tool's options to every run (for instance "-balance none").
--check BOUNDS fails (status 1) when a mean Spearman of the counts mode falls
below its bound, its radius-of-gyration ratio leaves 0.8 to 1.25, two beads
of a model share a lattice point, or a second run of a case with the same
seed gives other bytes: BOUNDS is depth=bound,... (for instance
dense=0.97,tenth=0.9).
Figures go to standard output as a tab-separated table, then the means.
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.spatial.distance import pdist
from scipy.stats import spearmanr

MODES = {"counts": ["-counts", "1"], "cost": ["-cost", "1"]}


def confined_walk(rng, n, radius):
    """A random walk of unit steps that stays inside a sphere."""
    x = np.zeros((n, 3))
    for i in range(1, n):
        while True:
            step = rng.normal(size=3)
            step /= np.linalg.norm(step)
            p = x[i - 1] + step
            if np.linalg.norm(p) <= radius:
                x[i] = p
                break
    return x


def truth(name, rng):
    if name.startswith("walk"):
        n = int(name[4:])
        return confined_walk(rng, n, 0.9 * n ** (1 / 3))
    if name.startswith("tads"):
        # Domains of 40 to 120 beads, each a compact globule, their centres
        # a few globule radii apart along a walk.
        n = int(name[4:])
        parts, centre, done = [], np.zeros(3), 0
        while done < n:
            size = min(int(rng.integers(40, 121)), n - done)
            r = 0.8 * size ** (1 / 3)
            globule = confined_walk(rng, size, r)
            if parts:
                step = rng.normal(size=3)
                centre = parts[-1][-1] + step / np.linalg.norm(step) * r
            parts.append(globule + centre - globule[0] * 0)
            done += size
        x = np.concatenate(parts)
        return x
    if name.startswith("helix"):
        # A helix of unit links with loops: every 25 beads a stretch of 10
        # folds back onto itself.
        n = int(name[5:])
        t = np.arange(n) * 0.5
        x = np.stack([3 * np.cos(t), 3 * np.sin(t), 0.35 * t], axis=1)
        x /= np.mean(np.linalg.norm(np.diff(x, axis=0), axis=1))
        for start in range(10, n - 12, 25):
            mid = x[start] + (x[start + 10] - x[start]) / 2
            out = rng.normal(size=3)
            out /= np.linalg.norm(out)
            for k in range(1, 10):
                x[start + k] = mid + out * 2 * np.sin(np.pi * k / 10) + (x[start + k] - mid) * 0.3
        return x
    raise SystemExit("unknown truth " + name)


def expected(lam, mu):
    return lam * mu


def draw_counts(rng, x, depth, bias):
    n = len(x)
    d = pdist(x)
    b = np.ones(n)
    if bias:
        b = rng.lognormal(0.0, 0.5, n)
        near_zero = rng.choice(n, size=max(1, n // 50), replace=False)
        b[near_zero] = 0.02
    i, j = np.triu_indices(n, 1)
    mu = b[i] * b[j] * np.maximum(d, 0.5) ** -3.0
    pairs = len(mu)
    if depth == "sparse":
        lam = 3000.0 / mu.sum()
    else:
        share = 0.95 if depth == "dense" else 0.10
        lo, hi = 1e-6, 1e9
        for _ in range(100):
            lam = np.sqrt(lo * hi)
            counted = np.sum(1 - np.exp(-lam * mu)) / pairs
            lo, hi = (lam, hi) if counted < share else (lo, lam)
    c = rng.poisson(lam * mu)
    return i, j, c, b


def bin_size(n):
    """Bins of 1 Mb (-res 1) up to 2,000 beads, else of 100 kb folded in one stage
    (plain positions are 32-bit)."""
    return 1000000 if n <= 2000 else 100000


def fold_options(n):
    return ["-res", "1"] if n <= 2000 else ["-res", "0.1", "-stages", "1"]


def write_contacts(path, i, j, c, n):
    keep = c > 0
    size = bin_size(n)
    with open(path, "w") as f:
        for a, b, k in zip(i[keep], j[keep], c[keep]):
            f.write(f"{a * size + size // 2}\t{b * size + size // 2}\t{k}\n")


def write_cooler(path, i, j, c, n, b):
    """The counts as a one-chromosome cooler file whose weights undo the biases b."""
    import cooler
    import h5py
    import pandas as pd

    keep = c > 0
    size = bin_size(n)
    bins = pd.DataFrame({"chrom": "chr1", "start": np.arange(n) * size, "end": np.arange(1, n + 1) * size})
    pixels = pd.DataFrame({"bin1_id": i[keep], "bin2_id": j[keep], "count": c[keep]})
    cooler.create_cooler(path, bins, pixels, ordered=True)
    weight = np.where(b > 0.05, 1.0 / b, np.nan)
    with h5py.File(path, "r+") as f:
        f["bins"].create_dataset("weight", data=weight)


def read_structure(path, n):
    x = np.loadtxt(path, ndmin=2)
    x = x[:, -3:]  # one-stage files hold x y z, fine-structure files an index first
    # The chain ends at its last counted bead: a last bead without counts is
    # no bead of the file.
    if not 1 < len(x) <= n:
        raise SystemExit(f"{path}: {len(x)} beads, at most {n} expected")
    return x


def in_link_units(x):
    return x / np.mean(np.linalg.norm(np.diff(x, axis=0), axis=1))


def radius_of_gyration(x):
    return np.sqrt(np.mean(np.sum((x - x.mean(axis=0)) ** 2, axis=1)))


def superposed_rmsd(model, true):
    """RMSD of the model onto the truth after the best rotation or reflection and scale."""
    a = model - model.mean(axis=0)
    b = true - true.mean(axis=0)
    u, s, vt = np.linalg.svd(a.T @ b)
    scale = s.sum() / np.sum(a * a)
    fitted = scale * a @ (u @ vt)
    return np.sqrt(np.mean(np.sum((fitted - b) ** 2, axis=1)))


def scores(model, true):
    m, t = in_link_units(model), in_link_units(true)
    rho = spearmanr(pdist(m), pdist(t)).correlation
    return rho, superposed_rmsd(m, t), radius_of_gyration(m) / radius_of_gyration(t)


def shared_sites(model):
    _, counts = np.unique(np.round(model).astype(np.int64), axis=0, return_counts=True)
    return int(np.sum(counts[counts > 1] - 1))


def main():
    argv = sys.argv[1:]
    if not argv:
        raise SystemExit(__doc__)
    tool = os.path.realpath(argv[0])
    opts = {"--truths": "walk250,tads1000,helix250", "--depths": "dense,tenth,sparse", "--seeds": "1,2,3",
            "--modes": "counts,cost", "--keep": "", "--check": "", "--extra": ""}
    bias = True
    true_weights = False
    k = 1
    while k < len(argv):
        if argv[k] == "--no-bias":
            bias = False
            k += 1
        elif argv[k] == "--true-weights":
            true_weights = True
            k += 1
        elif argv[k] in opts:
            opts[argv[k]] = argv[k + 1]
            k += 2
        else:
            raise SystemExit("unknown argument " + argv[k])
    seeds = [int(s) for s in opts["--seeds"].split(",")]
    extra = opts["--extra"].split() + (["-balance", "weights"] if true_weights else [])
    print("truth\tdepth\tseed\tmode\tbeads\tcounted_share\tcontacts\tspearman\trmsd\trg_ratio\tshared_sites\tseconds")
    table = {}
    repeats_differ = []
    with tempfile.TemporaryDirectory() as scratch:
        work = opts["--keep"] or scratch
        os.makedirs(work, exist_ok=True)
        for name in opts["--truths"].split(","):
            for depth in opts["--depths"].split(","):
                for seed in seeds:
                    rng = np.random.default_rng([seed, sum(map(ord, name)), sum(map(ord, depth)), bias])
                    x = truth(name, rng)
                    i, j, c, b = draw_counts(rng, x, depth, bias)
                    if true_weights:
                        contacts = os.path.join(work, f"{name}_{depth}_{seed}.cool")
                        write_cooler(contacts, i, j, c, len(x), b)
                    else:
                        contacts = os.path.join(work, f"{name}_{depth}_{seed}.txt")
                        write_contacts(contacts, i, j, c, len(x))
                    np.savetxt(os.path.join(work, f"{name}_{depth}_{seed}.truth"), x, fmt="%.5f")
                    for mode in opts["--modes"].split(","):
                        out = os.path.join(work, f"{name}_{depth}_{seed}.{mode}.out")
                        started = time.time()
                        subprocess.run([tool, "-i", contacts, "-o", out, *fold_options(len(x)), "-seed", str(seed),
                                        *MODES[mode], *extra], check=True, stdout=subprocess.DEVNULL, cwd=work)
                        seconds = time.time() - started
                        if opts["--check"] and mode == "counts":
                            again = out + ".again"
                            subprocess.run([tool, "-i", contacts, "-o", again, *fold_options(len(x)), "-seed", str(seed),
                                            *MODES[mode], *extra], check=True, stdout=subprocess.DEVNULL, cwd=work)
                            with open(out, "rb") as f1, open(again, "rb") as f2:
                                if f1.read() != f2.read():
                                    repeats_differ.append(out)
                        model = read_structure(out, len(x))
                        rho, rmsd, rg = scores(model, x[:len(model)])
                        shared = shared_sites(model)
                        table.setdefault((name, depth, mode), []).append((rho, rmsd, rg, shared))
                        print(f"{name}\t{depth}\t{seed}\t{mode}\t{len(x)}\t{np.mean(c > 0):.4f}\t{int(c.sum())}\t"
                              f"{rho:.4f}\t{rmsd:.3f}\t{rg:.3f}\t{shared}\t{seconds:.2f}", flush=True)
    print("\ntruth\tdepth\tmode\tspearman\trmsd\trg_ratio\tshared_sites (means)")
    for (name, depth, mode), rows in table.items():
        m = np.mean(np.array(rows), axis=0)
        print(f"{name}\t{depth}\t{mode}\t{m[0]:.4f}\t{m[1]:.3f}\t{m[2]:.3f}\t{m[3]:.1f}")
    failed = []
    if opts["--check"]:
        for item in opts["--check"].split(","):
            depth, bound = item.split("=")
            for (name, d, mode), rows in table.items():
                if d != depth or mode != "counts":
                    continue
                m = np.mean(np.array(rows), axis=0)
                if m[0] < float(bound) or not 0.8 <= m[2] <= 1.25 or m[3] > 0:
                    failed.append(f"{name} {depth}: spearman {m[0]:.4f} (bound {bound}), rg ratio {m[2]:.3f}, "
                                  f"shared sites {m[3]:.1f}")
    failed += ["a second run with the same seed differs: " + path for path in repeats_differ]
    for line in failed:
        print("FAILED " + line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
