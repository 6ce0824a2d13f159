#!/bin/sh
# The README's queries of a corpus record, each run with the sqlite3 shell on
# the README's small press corpus (three sources over a year), give the
# output the README shows: every `$ ` line of a console block in its record
# section is a command, the lines after it its exact output.
set -eu
repo=$1
neocand=$2
command -v sqlite3 >/dev/null 2>&1 || {
  echo "sqlite3 not installed (scripts/install-deps test installs it): skipped"
  exit 77
}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
mkdir -p corpus/folha corpus/publico corpus/blog
printf 'o\na\ne\nde\ndo\num\numa\nno\nsobre\nele\nfez\nfiz\nteve\nontem\nmuitos\nacessos\nministro\ngoverno\ncaiu\nnova\nnovo\ndia\nvelho\noutro\nsite\n' > words.txt
printf 'O ministro fez uma live ontem.\nA live teve muitos acessos.\nO meme do dia.\n' > corpus/folha/2025-01-10.txt
printf 'Fiz uma live sobre o app novo.\n' > corpus/blog/2025-02-03.txt
printf 'O app do governo caiu.\n\nNova live do ministro.\n' > corpus/publico/2025-03-15.txt
printf 'O podcast sobre o app.\nEle tuitou sobre o podcast.\n' > corpus/blog/2025-07-01.txt
printf 'Um meme velho.\n' > corpus/publico/2025-09-30.txt
printf 'O ministro tuitou de novo.\nUm podcast no site.\n' > corpus/folha/2025-11-20.txt
for text in corpus/folha/2025-01-10.txt corpus/blog/2025-02-03.txt corpus/publico/2025-03-15.txt \
            corpus/blog/2025-07-01.txt corpus/publico/2025-09-30.txt corpus/folha/2025-11-20.txt; do
  day=$(basename "$text" .txt)
  "$neocand" --corpus press --date "$day" "$text" words.txt > /dev/null
done

# The README's decisions.tsv, which its --decisions command records; the
# binary is on PATH for it.
printf 'candidate\tdecision\tnote\tdecided_at\treviewer\nlive\tneologism\t\t2026-03-02T10:00:00Z\tana\npodcast\tneologism\t\t2026-03-02T10:05:00Z\tana\npodcast\tnot-new\tcommon by now\t2026-03-03T09:00:00Z\tbeto\ntuitou\tnot-new\t\t2026-03-02T10:06:00Z\tana\n' > decisions.tsv
mkdir bin
ln -s "$neocand" bin/neocand
PATH=$dir/bin:$PATH
export PATH

# The console blocks of the README's record section, as commands and their
# expected output.
awk '
  /^## / { in_section = ($0 == "## The record of a corpus") }
  in_section && /^```console$/ { in_block = 1; next }
  in_block && /^```$/ { in_block = 0; next }
  in_block { print }
' "$repo/README.md" > blocks.txt
[ -s blocks.txt ] || { echo "no console blocks in the README's record section"; exit 1; }
failed=0
count=0
command=""
expected=""
check() {
  [ -n "$command" ] || return 0
  count=$((count + 1))
  actual=$(sh -c "$command" 2>&1) || true
  if [ "$actual" != "$expected" ]; then
    failed=1
    printf 'command: %s\nexpected:\n%s\nactual:\n%s\n\n' "$command" "$expected" "$actual"
  fi
}
newline='
'
while IFS= read -r line; do
  case $line in
    '$ '*)
      check
      command=${line#'$ '}
      expected=""
      ;;
    *)
      if [ -z "$expected" ]; then expected=$line; else expected="$expected$newline$line"; fi
      ;;
  esac
done < blocks.txt
check
echo "$count README commands run"
exit $failed
