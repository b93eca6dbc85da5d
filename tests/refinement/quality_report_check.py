#!/usr/bin/python3
"""The quality report's figures against numpy and scipy: the tool folds a small
chromosome with counts (and the bundled sample, with and without the count
cost), and every figure of its report is recomputed from the structure file
and the contacts, to 1e-6. The final cost of a count-cost run is recomputed
from the definition (the reference script's terms).

  quality_report_check.py TOOL SAMPLE
"""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import stats

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from stress_reference import count_terms  # noqa: E402

TOLERANCE = 1e-6
failures = []


def check(what, got, expected, tolerance=TOLERANCE):
    if expected is None or (isinstance(expected, float) and np.isnan(expected)):
        ok = got is None
    else:
        ok = got is not None and abs(got - expected) <= tolerance * max(1.0, abs(expected))
    if not ok:
        failures.append(f"{what}: report {got}, numpy {expected}")


def read_counts(path, bin_size):
    """The contacts file as the tool bins it: an n x n matrix of summed counts."""
    rows = [line.split() for line in open(path)]
    largest = max(float(v) for r in rows for v in r)
    n = int(largest / bin_size + 1)
    m = np.zeros((n, n))
    for r in rows:
        a, b = int(float(r[0]) / bin_size), int(float(r[1]) / bin_size)
        c = float(r[2]) if len(r) > 2 else 1.0
        if a != b:
            m[min(a, b), max(a, b)] += c
    return m + m.T


def expected_figures(coords, counts):
    n = counts.shape[0]
    iu, ju = np.triu_indices(n, 1)
    c = counts[iu, ju]
    d = np.linalg.norm(coords[iu] - coords[ju], axis=1)
    counted = c > 0
    wish = c[counted] ** (-1.0 / 3.0)
    aucs = []
    for s in range(1, n):
        at = (ju - iu) == s
        pos, neg = d[at & counted], d[at & ~counted]
        if len(pos) and len(neg):
            # U of the uncounted pairs lying farther, ties one half.
            aucs.append(stats.mannwhitneyu(neg, pos).statistic / (len(pos) * len(neg)))
    links = np.linalg.norm(np.diff(coords, axis=0), axis=1)
    return {
        "beads": n,
        "counted_pairs": int(counted.sum()),
        "spearman": stats.spearmanr(d[counted], wish).correlation,
        "pearson": stats.pearsonr(d[counted], wish)[0],
        "median_distance_ratio": np.median(d[counted]) / np.median(d),
        "link_mean": links.mean(),
        "link_max": links.max(),
        "stratified_contact_auc": float(np.mean(aucs)) if aucs else None,
        "auc_separations": len(aucs),
    }


def run(tool, work, contacts, options):
    out = subprocess.run([tool, "-i", contacts, "-o", "s.txt", "-report", "r.json", *options], cwd=work,
                         capture_output=True, text=True, check=True).stdout
    with open(os.path.join(work, "r.json")) as f:
        report = json.load(f)
    return out, report


def check_run(tool, work, contacts, options, bin_size, what):
    out, report = run(tool, work, contacts, options)
    coords = np.loadtxt(os.path.join(work, "s.txt"))
    tolerance = TOLERANCE
    if coords.shape[1] == 4:
        # The fine-structure layout: the index first, coordinates to six
        # digits, which can split distances that tie in the run (ranks move).
        coords = coords[:, 1:]
        tolerance = 1e-4
    counts = read_counts(contacts, bin_size)
    counts = counts[: len(coords), : len(coords)]
    for key, value in expected_figures(coords, counts).items():
        check(f"{what} {key}", report[key], value, tolerance)
    lines = out.splitlines()
    if lines[-1] != "Quality report written to r.json":
        failures.append(f"{what}: last line {lines[-1]!r}")
    levels = [l for l in lines if l.startswith("Temperature: ") and "Cost" not in l]
    if report["cooling_levels"] != len(levels) or len(report["levels"]) != len(levels):
        failures.append(f"{what}: {report['cooling_levels']} levels reported, {len(levels)} printed")
    for k, level in enumerate(report["levels"]):
        # Printed to six digits.
        check(f"{what} level {k} temperature", level["temperature"], float(levels[k].split()[1]), 1e-5)
        if not (0 <= level["kept"] <= level["trials"] <= 100 * len(coords)):
            failures.append(f"{what}: level {k} {level}")
    if not report["wall_seconds"] > 0:
        failures.append(f"{what}: wall time {report['wall_seconds']}")
    return report, coords, counts


def main():
    tool, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        # A small chromosome whose counts fall with separation, with a few
        # beads that have none.
        rng = np.random.default_rng(4)
        n = 40
        path = os.path.join(work, "counts.txt")
        with open(path, "w") as f:
            for i in range(n):
                for j in range(i + 1, n):
                    c = rng.poisson(300.0 * (j - i) ** -1.3)
                    if c > 0 and i not in (7, 30) and j not in (7, 30):
                        f.write(f"{i * 1000000 + 5}\t{j * 1000000 + 17}\t{c}\n")
        report, coords, counts = check_run(tool, work, path, ["-res", "1", "-counts", "1", "-balance", "none", "-seed", "3"], 1e6, "counts")
        i, j, target, weight, one_sided = count_terms(counts, 1.0 / 3.0, 0.1, 8.0)
        d = np.linalg.norm(coords[i] - coords[j], axis=1)
        r = np.where(one_sided, np.minimum(d - target, 0.0), d - target)
        check("counts final_cost", report["final_cost"], float((weight * r * r).sum()))
        check_run(tool, work, path, ["-res", "1", "-counts", "1", "-balance", "none", "-alpha", "2", "-w0", "0.5", "-seed", "4"], 1e6,
                  "alpha 2")
        # A two-stage run reports its fine chain (scored without the zeros).
        path = os.path.join(work, "fine.txt")
        with open(path, "w") as f:
            for i in range(120):
                for j in range(i + 1, min(120, i + 40)):
                    c = rng.poisson(200.0 * (j - i) ** -1.2)
                    if c > 0:
                        f.write(f"{i * 100000 + 5}\t{j * 100000 + 17}\t{c}\n")
        report, coords, counts = check_run(tool, work, path, ["-res", "0.1", "-counts", "1", "-balance", "none", "-seed", "2"], 1e5,
                                           "two-stage")
        i, j, target, weight, one_sided = count_terms(counts, 1.0 / 3.0, 0.1, 8.0, zeros=False)
        d = np.linalg.norm(coords[i] - coords[j], axis=1)
        check("two-stage final_cost", report["final_cost"], float((weight * (d - target) ** 2).sum()))
        # The bundled sample (one count a line), by the pair potential.
        check_run(tool, work, sample, ["-res", "2", "-seed", "7"], 2e6, "sample")
    if failures:
        print("\n".join(failures))
        print(f"0 passed, {len(failures)} failed")
        sys.exit(1)
    print("quality report: every figure agrees with numpy")


if __name__ == "__main__":
    main()
