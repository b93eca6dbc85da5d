#!/usr/bin/python3
"""Checks the workflow's genome: true on a cooler file of three chromosomes
(tests/run/genome_check.py makes it): one whole-genome job per resolution
beside the per-chromosome jobs, its folder {outdir}/genome/{res}Mb holding
ensemble.cif (read by gemmi: one chain per chromosome, every model) and its
row in the summary; a chromosome named genome is refused.

    /usr/bin/python3 tests/workflow/genome_workflow_check.py TOOL SOURCE_DIR
"""
import csv
import os
import subprocess
import sys
import tempfile


def main():
    tool, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    sys.path.insert(0, os.path.join(source, "tests/run"))
    import genome_check
    import gemmi

    with tempfile.TemporaryDirectory() as work:
        cool = os.path.join(work, "g.cool")
        genome_check.make_cooler(cool, cis_only=False)
        config = os.path.join(work, "config.yaml")
        with open(config, "w") as f:
            f.write(f"input: {cool}\nchromosomes: all\nresolutions: [0.1, 1]\nmodels: 2\nthreads: 1\n"
                    f"outdir: {work}/out\nchromanneal: {tool}\ngenome: true\n")
        snakemake = ["/usr/bin/python3", "-m", "snakemake", "-s", os.path.join(source, "workflow", "Snakefile"),
                     "--cores", "2", "--configfile", config, "--scheduler", "greedy", "--quiet"]
        run = subprocess.run(snakemake, cwd=work, capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout[-2000:], run.stderr[-2000:])
            return 1
        with open(os.path.join(work, "out", "summary.tsv"), newline="") as f:
            rows = list(csv.DictReader(f, delimiter="\t"))
        genome_rows = [r for r in rows if r["chrom"] == "all"]
        if len(rows) != 3 * 2 + 2 or [r["resolution_mb"] for r in genome_rows] != ["0.1", "1"] or \
                any(r["status"] != "ok" for r in rows):
            print("summary rows:", rows)
            return 1
        sizes = list(genome_check.SIZES.values())
        for res, beads in (("0.1", sizes), ("1", [3, 3, 2])):
            st = gemmi.read_structure(os.path.join(work, "out", "genome", f"{res}Mb", "ensemble.cif"))
            chains = [[(ch.name, len(ch)) for ch in model] for model in st]
            want = [list(zip(genome_check.SIZES, beads))] * 2
            if chains != want:
                print(f"genome at {res} Mb: chains {chains}, not {want}")
                return 1
        with open(config, "a") as f:
            f.write("chromosomes: [chrA, genome]\n")
        dry = subprocess.run(snakemake + ["--dry-run"], cwd=work, capture_output=True, text=True)
        if dry.returncode == 0 or "a chromosome named genome would share its folder" not in dry.stdout + dry.stderr:
            print("a chromosome named genome was not refused:", dry.stdout[-500:], dry.stderr[-500:])
            return 1
    print("workflow genome: true: one whole-genome job per resolution, its ensemble with a chain per chromosome")
    return 0


if __name__ == "__main__":
    sys.exit(main())
