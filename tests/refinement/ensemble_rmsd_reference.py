#!/usr/bin/python3
"""Expected values of tests/refinement/ensemble_rmsd_test.cpp, from numpy.

The Kabsch superposition by singular value decomposition, with the sign of
the last singular vector turned when the best orthogonal map is a mirror
image. Run it to print the numbers the test holds:
    /usr/bin/python3 tests/refinement/ensemble_rmsd_reference.py
"""
import itertools

import numpy as np

# The models of the test, bead by bead (x, y, z).
BASE = [(0, 0, 0), (2, 1, 0), (3, 3, 1), (3, 5, 3), (1, 6, 4), (-1, 5, 6), (-2, 3, 7), (0, 2, 9)]
MODELS = {
    "base": BASE,
    # x mirrored: no proper rotation brings it back.
    "mirror": [(-x, y, z) for x, y, z in BASE],
    "bent": [(0, 0, 0), (2, 1, 0), (3, 3, 1), (4, 5, 2), (5, 6, 4), (5, 8, 5), (4, 10, 6), (4, 12, 8)],
    "shuffled": [(0, 0, 0), (1, 2, 1), (3, 3, 1), (3, 5, 3), (2, 7, 3), (0, 7, 5), (-2, 6, 6), (-3, 4, 8)],
    "far": [(100 + x, -50 + 2 * y, 7 - z) for x, y, z in BASE],
}


def kabsch_rmsd(a, b):
    a = np.asarray(a, dtype=float)
    b = np.asarray(b, dtype=float)
    a = a - a.mean(axis=0)
    b = b - b.mean(axis=0)
    u, _, vt = np.linalg.svd(b.T @ a)
    d = np.sign(np.linalg.det(u @ vt))
    rotation = u @ np.diag([1.0, 1.0, d]) @ vt
    return float(np.sqrt(((b @ rotation - a) ** 2).sum() / len(a)))


def main():
    for name in ("mirror", "bent", "shuffled", "far"):
        print(f"base-{name} {kabsch_rmsd(MODELS['base'], MODELS[name]):.17g}")
    # The ensemble base, bent, shuffled, far (models 1 to 4).
    ensemble = [MODELS[n] for n in ("base", "bent", "shuffled", "far")]
    pairs = {(i, j): kabsch_rmsd(ensemble[i], ensemble[j]) for i, j in itertools.combinations(range(4), 2)}
    for (i, j), value in pairs.items():
        print(f"pair {i + 1} {j + 1} {value:.17g}")
    means = [sum(v for p, v in pairs.items() if k in p) / 3 for k in range(4)]
    print("mean", f"{np.mean(list(pairs.values())):.17g}")
    print("model means", " ".join(f"{m:.17g}" for m in means))
    print("medoid", int(np.argmin(means)) + 1)


if __name__ == "__main__":
    main()
