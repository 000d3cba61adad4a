#!/usr/bin/env bash
# A single-node Slurm cluster for one test, entirely inside DIR:
#   slurm_cluster.sh start DIR   munged with a key made for the test, then
#                                slurmctld and slurmd in the foreground (in the
#                                background of this shell), waits for the node
#   slurm_cluster.sh stop DIR    stops exactly those daemons, by their pids
# Clients use SLURM_CONF=DIR/slurm.conf. A daemon that cannot start makes
# `start` fail with the daemons' logs on standard error.
set -euo pipefail

command=${1:?usage: slurm_cluster.sh start|stop DIR}
dir=$(realpath -m "${2:?usage: slurm_cluster.sh start|stop DIR}")

show_logs() {
  for log in "$dir"/*.log "$dir"/*.out; do
    [ -f "$log" ] || continue
    echo "---- $log" >&2
    tail -n 40 "$log" >&2
  done
}

port_is_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

free_port() {
  local port
  for _ in $(seq 200); do
    port=$((20000 + RANDOM % 20000))
    if port_is_free "$port" && port_is_free $((port + 1)); then
      echo "$port"
      return
    fi
  done
  echo "no free port pair for the test cluster" >&2
  return 1
}

stop() {
  for daemon in slurmd slurmctld munged; do
    local pidfile="$dir/$daemon.pid.started"
    [ -f "$pidfile" ] || continue
    local pid
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$pidfile"
  done
}

start() {
  mkdir -p "$dir/state" "$dir/spool"
  local node port
  node=$(uname -n)
  node=${node%%.*}
  port=$(free_port)

  mungekey -c -k "$dir/munge.key" 2>/dev/null || mungekey --create --keyfile="$dir/munge.key"
  chmod 600 "$dir/munge.key"
  # --force: a test directory need not be open to every user.
  /usr/sbin/munged -F --force --key-file="$dir/munge.key" --socket="$dir/munge.sock" \
    --pid-file="$dir/munged.pid" --seed-file="$dir/munged.seed" --log-file="$dir/munged.log" \
    > "$dir/munged.out" 2>&1 &
  echo $! > "$dir/munged.pid.started"
  for _ in $(seq 100); do [ -S "$dir/munge.sock" ] && break; sleep 0.1; done
  if [ ! -S "$dir/munge.sock" ]; then
    echo "munged did not start" >&2; show_logs; stop; return 1
  fi

  local user
  user=$(id -un)
  cat > "$dir/slurm.conf" <<CONF
ClusterName=yorvanetest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge.sock
SlurmUser=$user
SlurmdUser=$user
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
InactiveLimit=0
MinJobAge=600
KillWait=5
Waittime=0
NodeName=$node NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF

  /usr/sbin/slurmctld -D -f "$dir/slurm.conf" > "$dir/slurmctld.out" 2>&1 &
  echo $! > "$dir/slurmctld.pid.started"
  /usr/sbin/slurmd -D -f "$dir/slurm.conf" -N "$node" > "$dir/slurmd.out" 2>&1 &
  echo $! > "$dir/slurmd.pid.started"

  export SLURM_CONF=$dir/slurm.conf
  for _ in $(seq 300); do
    if sinfo -h -N -o '%T' 2>/dev/null | grep -qE '^(idle|mixed|allocated)'; then
      return 0
    fi
    for daemon in slurmctld slurmd; do
      if ! kill -0 "$(cat "$dir/$daemon.pid.started")" 2>/dev/null; then
        echo "$daemon exited while starting" >&2; show_logs; stop; return 1
      fi
    done
    sleep 0.1
  done
  echo "the test node did not come up within 30 s" >&2
  show_logs
  stop
  return 1
}

case $command in
  start) start ;;
  stop) stop ;;
  *) echo "usage: slurm_cluster.sh start|stop DIR" >&2; exit 2 ;;
esac
