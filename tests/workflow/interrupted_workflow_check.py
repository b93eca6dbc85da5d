#!/usr/bin/python3
"""The workflow stopped by Ctrl-C (SIGINT to its process group, as a
terminal sends it) while a fold job runs, then run again as it was: the
rerun completes the jobs and the summary shows their final states. And a
config whose resolutions or chromosomes cannot name a job stops the
workflow with its one message before any job.

    /usr/bin/python3 tests/workflow/interrupted_workflow_check.py TOOL REPOSITORY
"""
import csv
import os
import signal
import subprocess
import sys
import tempfile
import time


def main():
    tool, repository = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures = []

    def expect(condition, message):
        if not condition:
            failures.append(message)

    with tempfile.TemporaryDirectory() as work:
        pairs = os.path.join(work, "sample.pairs")
        with open(os.path.join(repository, "examples", "gm12878_chr1_contacts.txt")) as f, open(pairs, "w") as out:
            out.write("## pairs format v1.0\n#columns: readID chr1 pos1 chr2 pos2\n")
            for k, line in enumerate(f):
                a, b = line.split()[:2]
                out.write(f"r{k}\tchr1\t{a}\tchr1\t{b}\n")
        config = os.path.join(work, "config.yaml")
        snakemake = ["/usr/bin/python3", "-m", "snakemake", "-s", os.path.join(repository, "workflow", "Snakefile"),
                     "--cores", "1", "--configfile", config, "--quiet"]

        def write_config(chromosomes="[chr1]", resolutions="[0.01]"):
            with open(config, "w") as f:
                f.write(f"input: {pairs}\nchromosomes: {chromosomes}\nresolutions: {resolutions}\nmodels: 1\n"
                        f"threads: 1\noutdir: {work}/out\nchromanneal: {tool}\nextra: \"-cost 0\"\n")

        # Keys that cannot name a job: one message, no job begun.
        for chromosomes, resolutions, message in [
            ("[chr1]", "[0]", "config resolutions: 0 is not a resolution"),
            ("[chr1]", "[.nan]", "config resolutions: nan is not a resolution"),
            ("[chr1]", "[1, -2]", "config resolutions: -2 is not a resolution"),
            ("['chr1/x']", "[1]", "config chromosomes: 'chr1/x' cannot name a folder"),
            ("['..']", "[1]", "config chromosomes: '..' cannot name a folder"),
        ]:
            write_config(chromosomes, resolutions)
            run = subprocess.run(snakemake, cwd=work, capture_output=True, text=True)
            said = run.stdout + run.stderr
            expect(run.returncode != 0 and message in said and "Traceback" not in said,
                   f"{chromosomes} {resolutions}: status {run.returncode}: {said[-600:]}")
            expect(not os.path.exists(f"{work}/out"), f"{chromosomes} {resolutions}: a job ran")

        # Ctrl-C once the tool is at work in its job (its delta matrix written).
        write_config()
        partial = f"{work}/out/chr1/.0.01Mb.partial"
        first = subprocess.Popen(snakemake, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 start_new_session=True)
        give_up = time.monotonic() + 120
        while not os.path.exists(f"{partial}/delta_matrix_out") and first.poll() is None and time.monotonic() < give_up:
            time.sleep(0.05)
        stopped = first.poll() is None
        if stopped:
            os.killpg(first.pid, signal.SIGINT)
        first.communicate(timeout=120)
        if stopped:
            expect(first.returncode != 0, f"the interrupted workflow ended with status {first.returncode}")
            expect(not os.path.exists(f"{work}/out/chr1/0.01Mb") and not os.path.exists(partial),
                   "an interrupted job left its folder")
        else:
            failures.append("the fold job ended before it could be interrupted")
        again = subprocess.run(snakemake, cwd=work, capture_output=True, text=True)
        expect(again.returncode == 0, f"the rerun: status {again.returncode}: {again.stdout[-800:]}{again.stderr[-800:]}")
        if again.returncode == 0:
            with open(f"{work}/out/summary.tsv", newline="") as f:
                rows = list(csv.DictReader(f, delimiter="\t"))
            expect([(r["chrom"], r["resolution_mb"], r["status"], r["exit_status"]) for r in rows] ==
                   [("chr1", "0.01", "ok", "0")], f"summary after the rerun: {rows}")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
