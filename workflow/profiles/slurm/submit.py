#!/usr/bin/python3
"""Submits one of the workflow's jobs to SLURM: Snakemake calls it with the
job's script and reads the SLURM job id it prints. The job asks sbatch for
the rule's threads (--cpus-per-task), its mem_mb (--mem) and its runtime in
minutes (--time), and, where the resources name them, slurm_account
(--account), slurm_partition (--partition) and slurm_extra (further sbatch
words, one string). sbatch's output goes to
.snakemake/slurm_logs/rule_RULE/JOBID.log.
"""
import json
import os
import shlex
import subprocess
import sys

# The job's properties: the script's "# properties = {...}" line.
jobscript = sys.argv[-1]
with open(jobscript) as f:
    job = next(json.loads(line.split("=", 1)[1]) for line in f if line.startswith("# properties ="))
resources = job.get("resources", {})
rule = job.get("rule", "group" if job.get("type") == "group" else "job")
logs = os.path.join(".snakemake", "slurm_logs", f"rule_{rule}")
os.makedirs(logs, exist_ok=True)
words = ["sbatch", "--parsable", f"--job-name=smk-{rule}-{job.get('jobid', '')}",
         f"--output={logs}/%j.log", f"--cpus-per-task={job.get('threads', 1)}"]
if resources.get("mem_mb"):
    words.append(f"--mem={resources['mem_mb']}")
if resources.get("runtime"):
    words.append(f"--time={resources['runtime']}")
if resources.get("slurm_account"):
    words.append(f"--account={resources['slurm_account']}")
if resources.get("slurm_partition"):
    words.append(f"--partition={resources['slurm_partition']}")
words += shlex.split(str(resources.get("slurm_extra", "")))
run = subprocess.run(words + [jobscript], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
if run.returncode != 0:
    sys.exit(f"sbatch failed ({run.returncode}): {run.stderr.strip()}")
print(run.stdout.strip().split(";")[0])  # --parsable: JOBID or JOBID;CLUSTER
