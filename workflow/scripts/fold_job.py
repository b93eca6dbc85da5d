"""One job of the workflow: chromanneal folding one chromosome at one
resolution into a folder, the record of how it went (status.tsv), the memory
the job is expected to need, and the summary of every job.
"""
import csv
import math
import os
import re
import shutil
import signal
import subprocess
import time

STATUS_COLUMNS = ["chrom", "resolution_mb", "beads", "models", "seconds", "mean_rmsd", "status", "exit_status",
                  "message"]
COARSE_RESOLUTION = 0.5  # Mb: below it a run anneals at 0.5 Mb first
GENOME_COARSE_RESOLUTION = 1.0  # Mb: below it a whole-genome run anneals at 1 Mb first
# The tool's statuses of a run stopped by SIGINT or SIGTERM (128 + the signal).
STOPPED = {128 + signal.SIGINT, 128 + signal.SIGTERM}


class FoldStopped(Exception):
    """The tool was stopped by a signal (Ctrl-C of the workflow): the job
    fails, leaves no folder, and a rerun runs it again."""


def partial_folder(folder):
    """Where a job writes before its folder is complete: beside it, hidden."""
    parent, name = os.path.split(os.path.normpath(folder))
    return os.path.join(parent, "." + name + ".partial")


def memory_estimate_mb(chrom_size, res, running_models, input_bytes, genome=False):
    """A generous estimate of a fold job's peak memory in MiB, from the bead
    count: the dense matrices of the annealed chain (its beads squared, a few
    of them), a chain state per model running at once (fine beads of a
    two-stage run), and the reading of the input (a share of its size). A
    whole genome (`chrom_size` its length) has no dense matrices, but count
    rows that may hold every pair of its coarse beads."""
    size = chrom_size if chrom_size > 0 else 250_000_000  # unknown: as large as a human chromosome 1
    first = GENOME_COARSE_RESOLUTION if genome else COARSE_RESOLUTION
    coarse = max(res, first)
    coarse_beads = size / (coarse * 1e6) + 1
    fine_beads = size / (res * 1e6) + 1 if res < first else 0
    matrices = (32 if genome else 48) * coarse_beads ** 2  # count rows; or contact, delta, pair weights, restraint tables
    chains = running_models * (2_000 * coarse_beads + 400 * fine_beads)
    reading = 0.5 * input_bytes
    return int(math.ceil(100 + (matrices + chains + reading) / 2 ** 20))


def _bead_count(stdout):
    # The beads of the structure written: "... then extended to N beads." in
    # a two-stage run, "A structure with N beads will be generated." otherwise.
    match = re.search(r"extended to (\d+) beads", stdout) or re.search(r"A structure with (\d+) beads", stdout)
    return match.group(1) if match else "NA"


def _mean_rmsd(summary_path):
    if not os.path.isfile(summary_path):
        return "NA"
    with open(summary_path, newline="") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            if row["kind"] == "mean":
                return row["rmsd"]
    return "NA"


def fold(tool, input_path, chrom, res, models, threads, seed, extra, folder):
    """Runs the tool in `folder` and writes folder/status.tsv (one row of
    STATUS_COLUMNS) and folder/chromanneal.log (its standard output). The
    tool's own failure (a chromosome of one bead, without contacts) is a row
    with status "failed", its exit status and its message; never an error.
    The folder appears whole when the job ends: the job works in a hidden
    folder beside it, renamed at the end. A tool stopped by SIGINT or
    SIGTERM raises FoldStopped, leaving nothing (an interrupted workflow,
    rerun, runs the job again)."""
    work = partial_folder(folder)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        _fold_in(tool, input_path, chrom, res, models, threads, seed, extra, work)
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        raise
    shutil.rmtree(folder, ignore_errors=True)
    os.rename(work, folder)


def _fold_in(tool, input_path, chrom, res, models, threads, seed, extra, folder):
    command = [tool, "-i", input_path, "-chrom", chrom, "-res", res, "-o", "structure.txt", "-cif", "ensemble.cif",
               "-seed", str(seed), "-models", str(models), "-threads", str(threads)] + list(extra)
    start = time.monotonic()
    run = subprocess.run(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         stdin=subprocess.DEVNULL)
    seconds = time.monotonic() - start
    if run.returncode in STOPPED or -run.returncode in (signal.SIGINT, signal.SIGTERM):
        raise FoldStopped(f"chromanneal was stopped (exit status {run.returncode}) folding {chrom} at {res} Mb")
    stdout = run.stdout.decode(errors="replace")
    with open(os.path.join(folder, "chromanneal.log"), "w") as log:
        log.write(stdout)
    if run.returncode == 0:
        status, message = "ok", ""
    else:
        lines = [line for line in stdout.splitlines() if line.strip()]
        status = "failed"
        if run.returncode < 0:
            message = f"ended by signal {-run.returncode}"
        else:
            message = lines[-1].strip() if lines else f"exit status {run.returncode}"
    row = {
        "chrom": chrom,
        "resolution_mb": res,
        "beads": _bead_count(stdout),
        "models": str(models),
        "seconds": f"{seconds:.3f}",
        "mean_rmsd": _mean_rmsd(os.path.join(folder, "structure.ensemble.tsv")) if status == "ok" else "NA",
        "status": status,
        "exit_status": str(run.returncode),
        "message": message.replace("\t", " "),
    }
    with open(os.path.join(folder, "status.tsv"), "w") as f:
        f.write("\t".join(STATUS_COLUMNS) + "\n")
        f.write("\t".join(row[c] for c in STATUS_COLUMNS) + "\n")


def write_summary(folders, path):
    """The status rows of every folder, in the order given, under one header."""
    rows = []
    for folder in folders:
        with open(os.path.join(folder, "status.tsv")) as f:
            lines = f.read().splitlines()
        rows.extend(lines[1:])
    with open(path, "w") as f:
        f.write("\t".join(STATUS_COLUMNS) + "\n")
        for row in rows:
            f.write(row + "\n")
