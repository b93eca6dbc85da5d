#!/usr/bin/python3
"""Runs the tool with the count cost on contacts files and gathers the figures
of their quality reports, one row per file and seed, then the mean and spread
(largest less smallest) of each file's seeds.

  count_figures.py TOOL FILE... [--seeds 1,2,3] [--reference TSV] -- OPTION...

A FILE of the form PATH::CHROM is a cooler (or pairs) file and the chromosome
the tool reads from it (-chrom CHROM), named CHROM in the tables.

OPTION... are the tool's options besides -i, -o, -seed and -report (for
instance -res 1 -counts 1). With --reference (a table of stress_reference.py)
each file, named after its chromosome, also shows the continuous optimum.
"""
import csv
import json
import os
import subprocess
import sys
import tempfile
import time


def main():
    argv = sys.argv[1:]
    options = argv[argv.index("--") + 1:] if "--" in argv else []
    argv = argv[:argv.index("--")] if "--" in argv else argv
    seeds = [1, 2, 3]
    reference = {}
    files = []
    k = 1
    tool = os.path.realpath(argv[0])
    while k < len(argv):
        if argv[k] == "--seeds":
            seeds = [int(s) for s in argv[k + 1].split(",")]
            k += 2
        elif argv[k] == "--reference":
            with open(argv[k + 1]) as f:
                for row in csv.DictReader(f, delimiter="\t"):
                    reference[row["chrom"]] = row
            k += 2
        else:
            path, _, chrom = argv[k].partition("::")
            files.append((os.path.realpath(path), chrom))
            k += 1
    print("file\tseed\tbeads\tspearman\tpearson\tauc\tmedian_ratio\tlink_max\tlongest_link_per_median\tlevels\tseconds")
    summary = []
    with tempfile.TemporaryDirectory() as work:
        for path, chrom in files:
            name = chrom or os.path.splitext(os.path.basename(path))[0]
            chosen = ["-chrom", chrom] if chrom else []
            sp, pe, auc = [], [], []
            for seed in seeds:
                report = os.path.join(work, "r.json")
                started = time.time()
                subprocess.run([tool, "-i", path, "-o", os.path.join(work, "s.txt"), "-seed", str(seed), *chosen, *options,
                                "-report", report], cwd=work, check=True, stdout=subprocess.DEVNULL)
                seconds = time.time() - started
                with open(report) as f:
                    r = json.load(f)
                sp.append(r["spearman"])
                pe.append(r["pearson"])
                auc.append(r["stratified_contact_auc"])
                fig = {key: (float("nan") if v is None else v) for key, v in r.items()}
                # The longest link over the median link, from the structure file.
                with open(os.path.join(work, "s.txt")) as f:
                    rows = [line.split()[-3:] for line in f if line.strip()]
                coords = [[float(v) for v in row] for row in rows]
                links = sorted(sum((a - b) ** 2 for a, b in zip(p, q)) ** 0.5 for p, q in zip(coords, coords[1:]))
                half = len(links) // 2
                median = links[half] if len(links) % 2 else 0.5 * (links[half - 1] + links[half])
                link_ratio = links[-1] / median if links and median > 0 else float("nan")
                print(f"{name}\t{seed}\t{r['beads']}\t{fig['spearman']:.4f}\t{fig['pearson']:.4f}\t"
                      f"{fig['stratified_contact_auc']:.4f}\t{fig['median_distance_ratio']:.4f}\t{fig['link_max']:.2f}\t"
                      f"{link_ratio:.2f}\t"
                      f"{r['cooling_levels']}\t{seconds:.2f}", flush=True)
                auc[-1] = fig["stratified_contact_auc"]
            summary.append((name, sp, pe, auc))
    print("\nfile\tmean_spearman\tspread\tmean_pearson\tspread\tmean_auc\tref_spearman\tref_pearson\tgap_spearman")
    for name, sp, pe, auc in summary:
        ref = reference.get(name)
        rs = float(ref["spearman"]) if ref else float("nan")
        rp = float(ref["pearson"]) if ref else float("nan")
        m = sum(sp) / len(sp)
        print(f"{name}\t{m:.4f}\t{max(sp) - min(sp):.4f}\t{sum(pe) / len(pe):.4f}\t{max(pe) - min(pe):.4f}\t"
              f"{sum(auc) / len(auc):.4f}\t{rs:.4f}\t{rp:.4f}\t{rs - min(sp):.4f}")


if __name__ == "__main__":
    main()
