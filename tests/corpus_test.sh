#!/bin/sh
# A corpus of many files: one run per file, spread over the cores by GNU
# parallel, gives each file the reports of a run of its own; the sorted
# lists of all files merge in one pass into the list of the whole corpus.
set -eu
neocand=$1
parallel --version 2>/dev/null | grep -q "GNU parallel" || {
  echo "GNU parallel not installed (scripts/install-deps test installs it): skipped"
  exit 77
}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
mkdir corpus alone
printf 'O blog cresceu.\nA tuitada viralizou.\n' > corpus/a.txt
printf 'Um post novo no blog.\n' > corpus/b.txt
printf 'Nada de novo.\n\n  O Blog\n' > corpus/c.txt
printf 'o\na\num\nno\nde\n' > words.txt
parallel --will-cite "$neocand" {} words.txt ::: corpus/*.txt > console.txt
[ "$(grep -c '^done!$' console.txt)" = 3 ] || { cat console.txt; exit 1; }
for f in a b c; do
  cp "corpus/$f.txt" alone/
  (cd alone && "$neocand" "$f.txt" ../words.txt > /dev/null)
  cmp "corpus/$f.txt.new" "alone/$f.txt.new"
  cmp "corpus/$f.txt.html" "alone/$f.txt.html"
done
LC_ALL=C sort -m corpus/*.txt.new > merged.new
cat corpus/*.txt.new | LC_ALL=C sort > whole.new
cmp merged.new whole.new
[ "$(wc -l < merged.new)" = 10 ] || { cat merged.new; exit 1; }
