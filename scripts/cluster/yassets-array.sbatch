#!/usr/bin/env bash
# One share of an asset-tree check, as one task of a Slurm job array:
#   sbatch --array=0-$((N-1)) yassets-array.sbatch OUT ROOT... [-- YASSETS OPTIONS...]
# Task K of N writes the partial report OUT/parts/K (yassets check --shard K/N).
# The tree and OUT must be on storage every node sees. A shard whose assets
# have errors is still a complete shard: the task fails only when its partial
# report could not be made, and the merge names what is missing.
#SBATCH --job-name=yassets-check
#SBATCH --cpus-per-task=2
set -uo pipefail

if [ -z "${SLURM_ARRAY_TASK_ID:-}" ] || [ -z "${SLURM_ARRAY_TASK_COUNT:-}" ]; then
  echo "yassets-array.sbatch: run it as a job array (sbatch --array=0-N)" >&2
  exit 2
fi
if [ $# -lt 2 ]; then
  echo "usage: sbatch --array=0-M yassets-array.sbatch OUT ROOT... [-- YASSETS OPTIONS...]" >&2
  exit 2
fi
out=$1
shift
roots=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  roots+=("$1")
  shift
done
[ "${1:-}" = "--" ] && shift

yassets=${YASSETS:-yassets}
mkdir -p "$out/parts"
"$yassets" check "${roots[@]}" "$@" \
  --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" \
  -j "${SLURM_CPUS_PER_TASK:-1}" \
  --report "$out/parts/$SLURM_ARRAY_TASK_ID"
status=$?
# 1 means the share was checked and some of its assets have errors.
[ "$status" -le 1 ] && exit 0
exit "$status"
