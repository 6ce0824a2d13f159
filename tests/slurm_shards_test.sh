#!/bin/sh
# examples/slurm run as Slurm runs it, without its daemons: submit hands
# sbatch (here a stand-in that notes what it is given) a job array and a
# merge job that depends on it; each task of the array then runs at once,
# in the directory of the submission with SLURM_ARRAY_TASK_ID set, and the
# merge job after them all. The merged record holds what one run over the
# whole list records, and the corpus summary is the same.
#
# usage: slurm_shards_test.sh NEOCAND REPOSITORY SAME_RECORDS
set -eu
neocand=$(realpath "$1")
slurm=$(realpath "$2")/examples/slurm
same=$(realpath "$3")
for tool in python3 sqlite3; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "$tool not installed (scripts/install-deps test installs it): skipped"
    exit 77
  }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# A corpus in three sources over several dates.
for s in folha blog revista; do mkdir -p "corpus/$s"; done
printf 'o\na\num\numa\nde\ne\nno\nsobre\nnovo\ndia\n' > words.txt
i=0
for s in folha blog revista; do
  for text in 'O blog cresceu.' 'Uma live sobre o app novo.' 'O podcast de um dia.' \
      'Um meme e um vlog.' 'A tuitada no app.' 'O Blog no dia.' 'Mais um post.'; do
    i=$((i + 1))
    printf '%s\nUm post%d novo.\n' "$text" "$i" > "corpus/$s/t$i.txt"
    touch -d "2025-0$((i % 9 + 1))-1$((i % 10)) 12:00:00Z" "corpus/$s/t$i.txt"
  done
done
find corpus -name '*.txt' | sort > list

# The submission, with an sbatch that notes its arguments and gives job
# ids 100, 101.
mkdir bin
cat > bin/sbatch <<'EOF'
#!/bin/sh
n=$(($(cat sbatch.count 2>/dev/null || echo 99) + 1))
echo "$n" > sbatch.count
echo "$*" >> sbatch.log
echo "$n;cluster"
EOF
chmod 755 bin/sbatch
PATH=$dir/bin:$PATH "$slurm/submit" list 4 press words.txt > submit.txt
echo "array 100, merge 101" | cmp - submit.txt
printf '%s\n' \
  "--parsable --array=1-4 $slurm/record-shard.sbatch $dir/list 4 press.shards words.txt" \
  "--parsable --dependency=afterok:100 $slurm/merge.sbatch press press.shards words.txt" |
  cmp - sbatch.log

# The array's four tasks at once, then the merge job, each as its job
# would run it.
for k in 1 2 3 4; do
  SLURM_JOB_ID=$((101 + k)) SLURM_ARRAY_JOB_ID=100 SLURM_ARRAY_TASK_ID=$k \
    SLURM_ARRAY_TASK_COUNT=4 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=4 NEOCAND=$neocand \
    sh "$slurm/record-shard.sbatch" "$dir/list" 4 press.shards words.txt > "task$k.txt" &
done
wait
for k in 1 2 3 4; do grep -q '^done!$' "task$k.txt" || { cat "task$k.txt"; exit 1; }; done
# Each text in exactly one shard.
texts=0
for k in 1 2 3 4; do
  texts=$((texts + $(sqlite3 "press.shards/shard-$k.db" 'SELECT count(*) FROM texts')))
done
[ "$texts" = "$(wc -l < list)" ]
SLURM_JOB_ID=101 NEOCAND=$neocand sh "$slurm/merge.sbatch" press press.shards words.txt > merge.txt
[ "$(grep -c 'texts merged into press.db$' merge.txt)" = 4 ] || { cat merge.txt; exit 1; }

"$neocand" --corpus whole --record-only --files-from list words.txt > /dev/null
"$same" press.db whole.db recorded_at
[ "$(sqlite3 whole.db 'SELECT count(*) FROM promising')" != 0 ]
cmp press.summary.tsv whole.summary.tsv

# A step outside an array, or of a task past the shards, is refused.
for task in '' 5; do
  if SLURM_ARRAY_TASK_ID=$task NEOCAND=$neocand sh "$slurm/record-shard.sbatch" list 4 \
      press.shards words.txt > /dev/null 2> refused.txt; then
    echo "task '$task' ran"
    exit 1
  fi
  [ -s refused.txt ]
done
