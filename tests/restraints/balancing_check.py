#!/usr/bin/python3
"""Balanced counts against the cooler tool: a small one-chromosome cooler file
(per-bin visibility biases, two bins seen hardly at all, one with few
pixels) is balanced by `cooler balance --cis-only`; the tool's -balance ice
weights (its bead table's weight column, read as a cooler file and as a plain
file of the same pixels) agree with cooler's to 1e-3 relative and mask the
same bins; -balance weights on the balanced file at twice its bin size scores
the counts balanced at the file's bins and then summed (the final cost
recomputed from the count cost's terms, masked beads keeping their links only,
each 30 times as stiff as a count);
the default takes the file's weights, else iterative correction, and on
sparse contacts the raw counts, saying so.

  balancing_check.py TOOL
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import warnings

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from stress_reference import count_terms  # noqa: E402

failures = []
N, BIN = 72, 10000


def fail(text):
    failures.append(text)


def make_cooler(path, counts):
    import cooler
    import pandas as pd

    i, j = np.nonzero(np.triu(counts))
    pixels = pd.DataFrame({"bin1_id": i, "bin2_id": j, "count": counts[i, j]})
    starts = np.arange(N) * BIN
    bins = pd.DataFrame({"chrom": "chrA", "start": starts, "end": np.minimum(starts + BIN, N * BIN - 5000)})
    cooler.create_cooler(path, bins, pixels, ordered=True)


def run(tool, work, args):
    result = subprocess.run([tool, "-o", "s.txt", "-seed", "3", "-stages", "1", *args], cwd=work,
                            capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"{args}: status {result.returncode}: {result.stdout}")
    return result.stdout


def table_weights(work):
    with open(os.path.join(work, "t.tsv")) as f:
        header = f.readline().split()
        if header[-1] != "weight":
            fail(f"bead table header {header}")
        return np.array([float(line.split()[-1]) for line in f])


def compare_weights(what, got, expected):
    if got.shape != expected.shape or not np.array_equal(np.isnan(got), np.isnan(expected)):
        fail(f"{what}: masked beads {np.flatnonzero(np.isnan(got))}, expected {np.flatnonzero(np.isnan(expected))}")
        return
    kept = ~np.isnan(expected)
    worst = np.max(np.abs(got[kept] / expected[kept] - 1.0))
    if not worst <= 1e-3:
        fail(f"{what}: weights differ by {worst:.3g} relative")


def main():
    tool = os.path.abspath(sys.argv[1])
    rng = np.random.default_rng(11)
    bias = np.exp(rng.normal(0.0, 0.5, N))
    bias[[9, 50, 51]] = 0.01
    sep = np.abs(np.subtract.outer(np.arange(N), np.arange(N))) + 1.0
    counts = np.triu(rng.poisson(3000.0 * np.outer(bias, bias) * sep**-1.2))
    counts[30, 33:] = 0  # a bin with few nonzero pixels
    counts[:30, 30] = 0
    counts[30, 32] = 4
    counts = counts + np.triu(counts, 1).T

    with tempfile.TemporaryDirectory() as work:
        raw = os.path.join(work, "raw.cool")
        balanced = os.path.join(work, "balanced.cool")
        make_cooler(raw, counts)
        shutil.copy(raw, balanced)
        subprocess.run(["/usr/bin/cooler", "balance", "--cis-only", "--ignore-diags", "2", "--min-nnz", "10",
                        "--mad-max", "5", "--tol", "1e-5", "--max-iters", "200", balanced],
                       check=True, capture_output=True)
        import cooler

        weights = cooler.Cooler(balanced).bins()[:]["weight"].to_numpy()
        if not np.isnan(weights[[9, 30, 50, 51]]).all():
            fail(f"the fixture: cooler masks {np.flatnonzero(np.isnan(weights))}")

        # Iterative correction, on a cooler file and on the same pixels as plain text.
        plain = os.path.join(work, "raw.txt")
        with open(plain, "w") as f:
            for a, b in zip(*np.nonzero(np.triu(counts))):
                f.write(f"{a * BIN + 5}\t{b * BIN + 7}\t{counts[a, b]}\n")
        for what, path in (("cooler", raw), ("plain", plain)):
            out = run(tool, work, ["-i", path, "-res", "0.01", "-counts", "1", "-balance", "ice", "-table", "t.tsv",
                                   "-report", "r.json"])
            compare_weights(f"ice on the {what} file", table_weights(work), weights)
            masked = int(np.isnan(weights).sum())
            line = f"Balancing: ice; masked beads (no weight, chain links only): {masked} of {N}"
            if out.splitlines()[0] != line:
                fail(f"ice on the {what} file: first line {out.splitlines()[0]!r}")
            with open(os.path.join(work, "r.json")) as f:
                report = json.load(f)
            got = (report.get("counts"), report.get("balance"), report.get("masked_beads"))
            if got != ("balanced", "ice", masked):
                fail(f"ice on the {what} file: report says {got}")

        # The file's weights at twice its bin size: balanced at its bins, then summed.
        out = run(tool, work, ["-i", balanced, "-res", "0.02", "-counts", "1", "-balance", "weights", "-table",
                               "t.tsv", "-report", "r.json"])
        pairs = weights.reshape(-1, 2)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)
            expected = np.nanmean(pairs, axis=1)  # NaN where both bins are masked
        compare_weights("weights at 20 kb", table_weights(work), expected)
        w = np.nan_to_num(weights)
        summed = (counts * np.outer(w, w)).reshape(N // 2, 2, N // 2, 2).sum(axis=(1, 3))
        np.fill_diagonal(summed, 0.0)
        i, j, target, weight, one_sided = count_terms(summed, 1.0 / 3.0, 0.1, 8.0, masked=np.isnan(expected))
        coords = np.loadtxt(os.path.join(work, "s.txt"))[:, 1:]
        d = np.linalg.norm(coords[i] - coords[j], axis=1)
        r = np.where(one_sided, np.minimum(d - target, 0.0), d - target)
        cost = float((weight * r * r).sum())
        with open(os.path.join(work, "r.json")) as f:
            final = json.load(f)["final_cost"]
        if not abs(final - cost) <= 1e-6 * cost:
            fail(f"weights at 20 kb: final cost {final}, the balanced terms give {cost}")

        # The defaults: the file's weights, else iterative correction; raw counts when sparse.
        for what, path, first in (("a balanced cooler file", balanced, "Balancing: weights;"),
                                  ("an unbalanced one", raw, "Balancing: ice;")):
            out = run(tool, work, ["-i", path, "-res", "0.01", "-counts", "1"])
            if not out.startswith(first):
                fail(f"the default on {what}: first line {out.splitlines()[0]!r}")
        sparse = os.path.join(work, "sparse.txt")
        with open(sparse, "w") as f:
            for k in range(300):
                a, b = sorted(rng.integers(0, N * BIN, 2))
                f.write(f"{a}\t{b}\t1\n")
        out = run(tool, work, ["-i", sparse, "-res", "0.01", "-counts", "1"])
        if not out.startswith("Balancing: none: "):
            fail(f"the default on sparse contacts: first line {out.splitlines()[0]!r}")
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("balancing: the weights agree with cooler's, the costs with their terms")


if __name__ == "__main__":
    main()
