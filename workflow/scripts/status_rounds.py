"""How long Snakemake waits between rounds of cluster job states.

Snakemake 7's cluster executors (the generic one a profile's `cluster:`
and `cluster-status:` use, and the synchronous one) ask for the states of
their jobs, then sleep a fixed 10 s before asking again, with no option to
change it. A fold job at 1 Mb is done in Slurm within seconds, so most of a
short workflow's time on a cluster went to that sleep (22.8 s against 6 s
for `--cores 4` on the GM12878 sample's genome).

`pace_status_rounds` replaces the sleep with one that starts short and
grows: the first rounds come `first` seconds apart, each wait is a tenth of
the time the workflow has run, and none is longer than `longest` (10 s, as
before). Jobs of seconds are seen done within a second or two; a workflow of
hours still asks once every 10 s, so the cluster's controller sees no more
queries than before once the first minute and a half has passed.

Later Snakemake versions have their own option for it and no such sleep;
there this does nothing.
"""
import asyncio
import time


def pace_status_rounds(first=1.0, longest=10.0):
    """Installs the growing wait in Snakemake 7's cluster executors; returns
    whether it could (False where the running Snakemake has no such sleep)."""
    try:
        from snakemake import executors
    except ImportError:
        return False
    if not asyncio.iscoroutinefunction(getattr(executors, "sleep", None)):
        return False
    began = time.monotonic()

    async def wait_between_rounds():
        await asyncio.sleep(min(longest, max(first, (time.monotonic() - began) / 10)))

    executors.sleep = wait_between_rounds
    return True
