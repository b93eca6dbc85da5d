#!/usr/bin/python3
"""Tells Snakemake how a SLURM job is doing: prints running, success or
failed for the job id it is given. scontrol knows the jobs of the last
minutes (MinJobAge); for older ones sacct asks the accounting, where the
cluster keeps one. A job neither knows has long ended: success, and
Snakemake checks its outputs. A controller that does not answer is a job
still running (asked again on the next round), never a failure.
"""
import re
import subprocess
import sys

RUNNING = {"PENDING", "CONFIGURING", "RUNNING", "COMPLETING", "SUSPENDED", "REQUEUED", "REQUEUE_HOLD",
           "REQUEUE_FED", "RESIZING", "SIGNALING", "STAGE_OUT", "STOPPED", "RESV_DEL_HOLD", "SPECIAL_EXIT"}

jobid = sys.argv[1]
state = None
run = subprocess.run(["scontrol", "show", "job", "-o", jobid], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                     text=True)
if run.returncode == 0:
    match = re.search(r"JobState=(\S+)", run.stdout)
    state = match.group(1) if match else None
elif "Invalid job id" not in run.stderr:
    print("running")
    sys.exit(0)
if state is None:
    run = subprocess.run(["sacct", "-X", "-n", "-P", "-o", "State", "-j", jobid], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
    words = run.stdout.split()
    state = words[0] if run.returncode == 0 and words else "COMPLETED"
if state == "COMPLETED":
    print("success")
elif state in RUNNING:
    print("running")
else:
    print("failed")  # FAILED, CANCELLED (by ...), TIMEOUT, OUT_OF_MEMORY, NODE_FAIL, BOOT_FAIL, DEADLINE, PREEMPTED
