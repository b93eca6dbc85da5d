#!/usr/bin/python3
"""Checks the ensemble summary file of real runs against numpy: the tool
builds models of the bundled sample (one stage at 1 Mb, two stages at
0.1 Mb), and every row of its .ensemble.tsv is recomputed from the
structure files with the Kabsch superposition by singular value
decomposition (with the reflection correction; a count run's may reflect,
and its mmCIF models lie superposed onto the medoid).

    /usr/bin/python3 tests/run/ensemble_check.py TOOL SAMPLE

The order of the rows, the model numbers of the least and largest pair and
the medoid must match exactly; the values within the rounding of the files.
"""
import csv
import itertools
import os
import subprocess
import sys
import tempfile

import numpy as np


def kabsch_rmsd(a, b):
    a = a - a.mean(axis=0)
    b = b - b.mean(axis=0)
    u, _, vt = np.linalg.svd(b.T @ a)
    d = np.sign(np.linalg.det(u @ vt))
    rotation = u @ np.diag([1.0, 1.0, d]) @ vt
    return float(np.sqrt(((b @ rotation - a) ** 2).sum() / len(a)))


def read_structure(path):
    rows = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) == 4:  # the fine-structure layout: index, then x y z
                fields = fields[1:]
            if len(fields) == 3:
                rows.append([float(v) for v in fields])
            else:  # the coordinate list: three fields of width 8
                rows.append([float(line[i:i + 8]) for i in (0, 8, 16)])
    return np.array(rows)


def mirror_aware_rmsd(a, b):
    """The better of the proper superposition and that of b's mirror image."""
    return min(kabsch_rmsd(a, b), kabsch_rmsd(a, b * np.array([-1.0, 1.0, 1.0])))


def cif_models(path):
    import gemmi

    structure = gemmi.read_structure(path)
    return [np.array([[a.pos.x, a.pos.y, a.pos.z] for r in m[0] for a in r]) for m in structure]


def check(tool, sample, options, models, tolerance):
    failures = []
    counts = "-counts" in options
    with tempfile.TemporaryDirectory() as work:
        command = [tool, "-i", sample, "-o", "s.txt", "-seed", "21", "-models", str(models), "-threads", "2"]
        run = subprocess.run(command + options, cwd=work, capture_output=True, text=True)
        if run.returncode != 0:
            return [f"{options}: exit status {run.returncode}: {run.stdout[-300:]}"]
        chains = [read_structure(f"{work}/s.{k}.txt") for k in range(1, models + 1)]
        with open(f"{work}/s.ensemble.tsv", newline="") as f:
            rows = list(csv.DictReader(f, delimiter="\t"))
        written = cif_models(f"{work}/e.cif") if "-cif" in options else None
    rmsd = mirror_aware_rmsd if counts else kabsch_rmsd
    pairs = {(i + 1, j + 1): rmsd(chains[i], chains[j]) for i, j in itertools.combinations(range(models), 2)}
    if counts:
        # A count run says which pairs superposed as mirror images.
        for row in rows:
            if row["kind"] == "pair":
                a, b = chains[int(row["model_a"]) - 1], chains[int(row["model_b"]) - 1]
                mirrored = kabsch_rmsd(a, b * np.array([-1.0, 1.0, 1.0])) < kabsch_rmsd(a, b)
                if row["mirrored"] != ("yes" if mirrored else "no"):
                    failures.append(f"{options}: pair {row['model_a']} {row['model_b']} mirrored {row['mirrored']}")
    means = [np.mean([v for p, v in pairs.items() if k in p]) for k in range(1, models + 1)]
    least = min(pairs, key=lambda p: (pairs[p], p))
    largest = min(pairs, key=lambda p: (-pairs[p], p))
    expected = [("pair", str(i), str(j), v) for (i, j), v in pairs.items()]
    expected += [("model", str(k), "NA", means[k - 1]) for k in range(1, models + 1)]
    medoid = int(np.argmin(means)) + 1
    expected += [("mean", "NA", "NA", float(np.mean(list(pairs.values())))),
                 ("least", str(least[0]), str(least[1]), pairs[least]),
                 ("largest", str(largest[0]), str(largest[1]), pairs[largest]),
                 ("medoid", str(medoid), "NA", means[medoid - 1])]
    if written is not None:
        # The models of the mmCIF file lie superposed onto the medoid: each one's
        # plain RMSD to it (centres aside) is its superposed RMSD.
        base = written[medoid - 1] - written[medoid - 1].mean(axis=0)
        for k, model in enumerate(written, start=1):
            if k == medoid:
                continue
            plain = float(np.sqrt((((model - model.mean(axis=0)) - base) ** 2).sum() / len(base)))
            expected_rmsd = pairs[(min(k, medoid), max(k, medoid))]
            if abs(plain - expected_rmsd) > 0.01:
                failures.append(f"{options}: model {k} lies {plain:.4f} from the medoid, superposed {expected_rmsd:.4f}")
    if len(rows) != len(expected):
        failures.append(f"{options}: {len(rows)} rows, expected {len(expected)}")
    for row, (kind, a, b, value) in zip(rows, expected):
        got = (row["kind"], row["model_a"], row["model_b"])
        if got != (kind, a, b) or abs(float(row["rmsd"]) - value) > tolerance:
            failures.append(f"{options}: row {got} {row['rmsd']}, numpy gives {(kind, a, b)} {value:.6f}")
    return failures


def main():
    tool, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    # Lattice coordinates are written exactly: the file's six decimals allow
    # half a unit of the last place and the rounding of the two methods. The
    # fine structure writes six significant digits (a rounding of at most
    # 0.005 per coordinate below 10,000), which moves an RMSD by at most
    # 2 sqrt(3) 0.005 < 0.02 (the triangle inequality); the summary is of
    # the chains before that rounding.
    failures = check(tool, sample, ["-res", "1"], 4, 6e-7) + check(tool, sample, ["-res", "0.1"], 3, 0.02)
    # A count run: mirror images allowed, the mmCIF models superposed onto the medoid.
    failures += check(tool, sample, ["-res", "1", "-counts", "1", "-balance", "none", "-cif", "e.cif"], 4, 6e-7)
    for failure in failures:
        print(failure)
    print("the ensemble summaries differ from numpy" if failures else "the ensemble summaries match numpy")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
