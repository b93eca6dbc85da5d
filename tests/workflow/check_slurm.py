#!/usr/bin/python3
"""Runs the workflow through its SLURM profile on a single-node Slurm started
on this machine (scripts/local-slurm.sh) and checks that it writes what a
local run with --cores 4 of the same config writes: the GM12878 pairs
sample at 1 Mb, 3 models of each chromosome and 3 of the whole genome. Every
file is the same byte for byte but the jobs' wall times (the `seconds`
column of status.tsv and summary.tsv), and every fold job ran as a Slurm job
of its own.

    /usr/bin/python3 tests/workflow/check_slurm.py TOOL REPOSITORY

Exits 77 (skipped, with the reason and the daemons' logs) when the local
Slurm cannot start; prints the wall time of both runs.
"""
import csv
import os
import subprocess
import sys
import tempfile
import time

SKIP = 77


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, _, names in os.walk(folder) for name in names)


def rows_without_seconds(path):
    with open(path, newline="") as f:
        return [{k: v for k, v in row.items() if k != "seconds"} for row in csv.DictReader(f, delimiter="\t")]


def main():
    tool, repository = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    script = os.path.join(repository, "scripts", "local-slurm.sh")
    with tempfile.TemporaryDirectory(prefix="slurm-") as work:
        cluster = os.path.join(work, "cluster")
        start = subprocess.run(["bash", script, "start", cluster], capture_output=True, text=True)
        if start.returncode != 0:
            print(start.stdout + start.stderr)
            print("skipped: the local Slurm did not start (see above)")
            return SKIP
        try:
            return check(tool, repository, work, cluster)
        finally:
            subprocess.run(["bash", script, "stop", cluster], check=False)


def check(tool, repository, work, cluster):
    pairs = os.path.join(work, "gm12878.pairs.gz")
    subprocess.run(["/usr/bin/python3", os.path.join(repository, "scripts", "gm12878-pairs.py"), pairs], check=True)
    config = os.path.join(work, "config.yaml")
    with open(config, "w") as f:
        f.write(f"input: {pairs}\nchromosomes: all\nresolutions: [1]\nmodels: 3\nthreads: 1\n"
                f"genome: true\nchromanneal: {tool}\n")
    snakemake = ["/usr/bin/python3", "-m", "snakemake", "-s", os.path.join(repository, "workflow", "Snakefile"),
                 "--configfile", config]
    environment = dict(os.environ, SLURM_CONF=os.path.join(cluster, "slurm.conf"))
    runs = {"local": ["--cores", "4"], "slurm": ["--profile", os.path.join(repository, "workflow", "profiles", "slurm")]}
    seconds = {}
    for name, words in runs.items():
        os.makedirs(os.path.join(work, name))
        began = time.monotonic()
        run = subprocess.run(snakemake + words + ["--config", f"outdir={work}/{name}/out"], cwd=os.path.join(work, name),
                             env=environment, capture_output=True, text=True)
        seconds[name] = time.monotonic() - began
        if run.returncode != 0:
            print(run.stdout[-3000:], run.stderr[-3000:])
            print(f"the {name} run of the workflow failed (status {run.returncode})")
            return 1

    failures = []
    local, slurm = f"{work}/local/out", f"{work}/slurm/out"
    listed = files_under(local)
    if files_under(slurm) != listed:
        failures.append(f"the runs wrote different files: {sorted(set(listed) ^ set(files_under(slurm)))}")
    for name in set(listed) & set(files_under(slurm)):
        if os.path.basename(name) in ("status.tsv", "summary.tsv"):
            same = rows_without_seconds(f"{local}/{name}") == rows_without_seconds(f"{slurm}/{name}")
        else:
            with open(f"{local}/{name}", "rb") as a, open(f"{slurm}/{name}", "rb") as b:
                same = a.read() == b.read()
        if not same:
            failures.append(f"{name} differs between the local and the Slurm run")
    rows = rows_without_seconds(f"{slurm}/summary.tsv")
    folds = sum(1 for row in rows)
    if folds != 26 or [row["status"] for row in rows].count("ok") != 25 or rows[-1]["chrom"] != "all":
        failures.append(f"the summary should have 26 rows, 25 folded (all but chrM, the genome last): {rows}")
    # One Slurm job, with its own sbatch log, per fold job; the summary ran on
    # the submitting host.
    logs = os.path.join(work, "slurm", ".snakemake", "slurm_logs")
    submitted = sorted(os.listdir(logs)) if os.path.isdir(logs) else []
    jobs = sum(len(os.listdir(os.path.join(logs, rule))) for rule in submitted) \
        if submitted == ["rule_fold", "rule_fold_genome"] else 0
    if jobs != folds:
        failures.append(f"{jobs} Slurm jobs for {folds} fold jobs (logs: {submitted})")

    print(f"wall time: --cores 4 {seconds['local']:.1f} s, the SLURM profile {seconds['slurm']:.1f} s "
          f"({jobs} Slurm jobs)")
    for failure in failures:
        print(failure)
    print("the Slurm run differs from the local one" if failures else "the Slurm run matches the local one")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
