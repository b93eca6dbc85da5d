#!/usr/bin/python3
"""Checks an -html page's data against the run's quality report and structure
file, with numpy and scipy as the independent reference:

  page_maps_check.py PAGE.html REPORT.json STRUCTURE.txt

For a chain of at most 400 beads (one bead a map cell): the contact cells
off the diagonal are the report's counted pairs; the rank and linear
correlations of the page's distances with count^(-1/3) are the report's
Spearman and Pearson (to the page's two decimals); the distance map is the
structure file's distances; model 1 is the structure file's chain on its
centre. Exits 1 with a line on the first difference."""
import json
import re
import sys

import numpy as np
from scipy import stats


def main(page_path, report_path, structure_path):
    page = open(page_path, encoding="utf-8").read()
    block = re.search(r'<script type="application/json" id="chromanneal-data">(.*?)</script>', page, re.S)
    data = json.loads(block.group(1))
    report = json.load(open(report_path))
    rows = [line.split() for line in open(structure_path) if line.strip()]
    xyz = np.array([[float(v) for v in row[-3:]] for row in rows])
    n = data["beads"]
    problems = []
    if n != len(xyz) or data["map"]["size"] != n or data["map"]["block"] != 1:
        problems.append(f"beads {n}, map {data['map']['size']} x block {data['map']['block']}, file {len(xyz)}")
    model = np.array(data["models"][0]).reshape(-1, 3)
    mean = xyz.mean(axis=0)
    centred = xyz - np.sign(mean) * np.floor(np.abs(mean) + 0.5)
    if not np.allclose(model, centred, atol=0.005):
        problems.append("model 1 is not the structure file's chain on its centre")
    upper = np.triu_indices(n)
    d = np.sqrt(((xyz[:, None, :] - xyz[None, :, :]) ** 2).sum(axis=2))[upper]
    if not np.allclose(np.array(data["map"]["distances"]), d, atol=0.005):
        problems.append("the distance map is not the chain's distances")
    cells = np.array(data["map"]["contacts"]).reshape(-1, 3)
    off = cells[cells[:, 0] < cells[:, 1]]
    if len(off) != report["counted_pairs"]:
        problems.append(f"{len(off)} contact cells off the diagonal, {report['counted_pairs']} counted pairs")
    page_d = np.zeros((n, n))
    page_d[upper] = data["map"]["distances"]
    dist = page_d[off[:, 0], off[:, 1]]
    wish = off[:, 2].astype(float) ** (-1.0 / 3.0)
    spearman = stats.spearmanr(dist, wish).correlation
    pearson = stats.pearsonr(dist, wish)[0]
    if abs(spearman - report["spearman"]) > 2e-3 or abs(pearson - report["pearson"]) > 2e-3:
        problems.append(f"maps give Spearman {spearman}, Pearson {pearson}; the report {report['spearman']}, "
                        f"{report['pearson']}")
    # The models table: its header, then model 1's row.
    table = re.search(r'<table id="models-table">\n<tr>(.*?)</tr>\n<tr>(.*?)</tr>', page)
    header = re.findall(r"<th>([^<]*)</th>", table.group(1)) if table else []
    cells = dict(zip(header, re.findall(r"<td>([^<]*)</td>", table.group(2)))) if table else {}
    for name in ("spearman", "pearson"):
        shown = cells.get(name.capitalize())
        if shown is None or abs(float(shown) - report[name]) > 1e-5 * max(1.0, abs(report[name])):
            problems.append(f"the page's {name} is {shown}, the report's {report[name]}")
    if cells.get("counted pairs") != str(report["counted_pairs"]):
        problems.append(f"the page's counted pairs {cells.get('counted pairs')}, the report's {report['counted_pairs']}")
    if problems:
        print("FAILED: " + "; ".join(problems))
        sys.exit(1)
    print(f"ok: {n} beads, {len(off)} counted pairs, Spearman {spearman:.4f} (report {report['spearman']:.4f})")


if __name__ == "__main__":
    main(*sys.argv[1:])
