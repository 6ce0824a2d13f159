#!/bin/sh
# The job after the array: merges its shards into the corpus's record.
#
# usage: sbatch --dependency=afterok:ARRAY_JOB merge.sbatch NAME DIR DICT...
#
# Makes NAME.db when it is not there yet (an empty corpus run), merges
# every DIR/shard-K.db into it (neocand --merge-records: a text in two
# shards keeps its latest recording), and rewrites NAME.summary.tsv and
# NAME.review.html from the merged record (a corpus run of no text). The
# binary is $NEOCAND, or the neocand on PATH.
#SBATCH --job-name=neocand-merge
#SBATCH --cpus-per-task=1
#SBATCH --mem=4G
#SBATCH --time=04:00:00
set -eu
[ $# -ge 3 ] || {
  echo "usage: sbatch --dependency=afterok:ARRAY_JOB merge.sbatch NAME DIR DICT..." >&2
  exit 2
}
name=$1
dir=$2
shift 2
neocand=${NEOCAND:-neocand}
if [ ! -e "$name.db" ]; then
  "$neocand" --corpus "$name" --record-only --files-from /dev/null "$@" > /dev/null
fi
"$neocand" --merge-records "$name.db" "$dir"/shard-*.db
"$neocand" --corpus "$name" --record-only --files-from /dev/null "$@" > /dev/null
