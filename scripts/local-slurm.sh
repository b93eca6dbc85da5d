#!/usr/bin/env bash
# Starts and stops a single-node Slurm on this machine, for running the
# workflow's SLURM profile against a real scheduler: munged with a fresh key,
# slurmctld and slurmd as root, the node described as `slurmd -C` finds it
# (this host's name, CPUs and memory), one default partition `local`, no
# accounting. Everything (key, socket, slurm.conf, state, logs) lives in DIR.
#
#   bash scripts/local-slurm.sh start DIR   # prints SLURM_CONF=DIR/slurm.conf once the node is idle
#   bash scripts/local-slurm.sh stop DIR    # ends the three daemons started in DIR
#
# Clients (sbatch, squeue, srun and Snakemake's calls to them) find the
# cluster through SLURM_CONF=DIR/slurm.conf. SLURM_LOCAL_PORT (default 6817)
# is slurmctld's port, slurmd takes the next one. Installs Debian's slurmctld,
# slurmd and munge when they are missing. start fails, with the reason and
# the daemons' logs, where the daemons cannot run (not root, no loopback);
# it stops what it started before failing.
set -euo pipefail
command=${1:-}
dir=${2:-}
if [ -z "$command" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi
dir=$(mkdir -p "$dir" && cd "$dir" && pwd)

# Ends a daemon by the process id its pid file holds, then waits for it.
stop_daemon() {
  local pidfile=$1 pid
  [ -f "$pidfile" ] || return 0
  pid=$(cat "$pidfile")
  if [ -n "$pid" ] && kill "$pid" 2>/dev/null; then
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$pidfile"
}

stop_all() {
  stop_daemon "$dir/slurmd.pid"
  stop_daemon "$dir/slurmctld.pid"
  stop_daemon "$dir/munged.pid"
}

fail() {
  echo "local Slurm: $1"
  for log in munged.log slurmctld.log slurmd.log; do
    [ -s "$dir/$log" ] && { echo "--- $log"; tail -n 15 "$dir/$log"; }
  done
  stop_all
  exit 1
}

case $command in
stop)
  stop_all
  exit 0
  ;;
start) ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac

[ "$(id -u)" -eq 0 ] || fail "slurmd runs jobs as their users and must be started as root (this is uid $(id -u))"
need=()
[ -x /usr/sbin/slurmctld ] || need+=(slurmctld)
[ -x /usr/sbin/slurmd ] || need+=(slurmd)
[ -x /usr/sbin/munged ] || need+=(munge)
[ -x /usr/bin/sbatch ] || need+=(slurm-client)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null ||
    fail "could not install ${need[*]}"
fi
stop_all
mkdir -p "$dir/ctld" "$dir/d" "$dir/munge"
chmod 700 "$dir/munge"

# munged: a fresh key and its own socket, owned by root.
dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$dir/munge/munge.key"
socket="$dir/munge/munge.socket"
/usr/sbin/munged --force --key-file="$dir/munge/munge.key" --socket="$socket" \
  --pid-file="$dir/munged.pid" --log-file="$dir/munged.log" --seed-file="$dir/munge/munged.seed" ||
  fail "munged did not start"

# The node as slurmd finds it; memory a little below what it found, so that
# the node is never drained for having less than it claims.
node=$(/usr/sbin/slurmd -C | head -n 1)
host=$(sed -n 's/^NodeName=\([^ ]*\).*/\1/p' <<<"$node")
memory=$(sed -n 's/.*RealMemory=\([0-9]*\).*/\1/p' <<<"$node")
[ -n "$host" ] && [ -n "$memory" ] || fail "slurmd -C did not describe this node: $node"
port=${SLURM_LOCAL_PORT:-6817}
cat >"$dir/slurm.conf" <<EOF
# A single-node Slurm on $host, written by scripts/local-slurm.sh.
ClusterName=local
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$dir/ctld
SlurmdSpoolDir=$dir/d
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SwitchType=switch/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
SchedulerType=sched/builtin
# Jobs start as soon as they are submitted, not in batches every few seconds.
SchedulerParameters=batch_sched_delay=0,sched_min_interval=0
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
ReturnToService=2
MinJobAge=600
${node/ RealMemory=$memory/} RealMemory=$((memory * 9 / 10)) NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=local Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF="$dir/slurm.conf"

/usr/sbin/slurmctld -f "$SLURM_CONF" -i || fail "slurmctld did not start"
/usr/sbin/slurmd -f "$SLURM_CONF" || fail "slurmd did not start"
for _ in $(seq 100); do
  state=$(/usr/bin/sinfo -h -n "$host" -o %T 2>/dev/null || true)
  [ "$state" = idle ] && { echo "SLURM_CONF=$SLURM_CONF"; exit 0; }
  sleep 0.2
done
fail "node $host is not idle after 20 s (state: ${state:-none})"
