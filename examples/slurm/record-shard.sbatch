#!/bin/sh
# One task of a job array: records its shard of a corpus's file list.
#
# usage: sbatch --array=1-SHARDS record-shard.sbatch LIST SHARDS DIR DICT...
#
# Task K (SLURM_ARRAY_TASK_ID, 1 to SHARDS) takes the K-th of SHARDS
# pieces of LIST, cut at line ends (split -n l/K/SHARDS: each text of the
# list in one piece), and records its texts with --corpus --record-only
# into DIR/shard-K.db, writing nothing beside them. A task run again (sbatch
# --array=K ...) records its piece anew into the same shard. LIST and DIR
# are on a file system that every node sees; the binary is $NEOCAND, or
# the neocand on PATH.
#SBATCH --job-name=neocand-shard
#SBATCH --cpus-per-task=4
#SBATCH --mem=2G
#SBATCH --time=04:00:00
set -eu
[ $# -ge 4 ] || {
  echo "usage: sbatch --array=1-SHARDS record-shard.sbatch LIST SHARDS DIR DICT..." >&2
  exit 2
}
list=$1
shards=$2
dir=$3
shift 3
task=${SLURM_ARRAY_TASK_ID:-}
case $task in
  '' | *[!0-9]*)
    echo "record-shard.sbatch: not a task of a job array (SLURM_ARRAY_TASK_ID)" >&2
    exit 2
    ;;
esac
if [ "$task" -lt 1 ] || [ "$task" -gt "$shards" ]; then
  echo "record-shard.sbatch: task $task is not one of 1 to $shards" >&2
  exit 2
fi
mkdir -p "$dir"
split -n "l/$task/$shards" "$list" |
  "${NEOCAND:-neocand}" --corpus "$dir/shard-$task" --record-only --files-from - "$@"
