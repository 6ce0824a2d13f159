#!/bin/sh
# A corpus handed out in chunks of its list by GNU parallel, as over many
# machines: each chunk is one corpus run reading its texts from standard
# input, and each text gets the reports of a run of its own; the sorted
# lists of all texts merge in one pass into the list of the whole corpus.
set -eu
neocand=$1
parallel --version 2>/dev/null | grep -q "GNU parallel" || {
  echo "GNU parallel not installed (scripts/install-deps test installs it): skipped"
  exit 77
}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
mkdir -p corpus/sub alone
printf 'O blog cresceu.\nA tuitada viralizou.\n' > corpus/a.txt
printf 'Um post novo no blog.\n' > corpus/b.txt
printf 'Nada de novo.\n\n  O Blog\n' > corpus/sub/c.txt
printf 'Mais um tuite.\n' > 'corpus/sub/d e.txt'
printf 'o\na\num\nno\nde\n' > words.txt
find corpus -name '*.txt' | sort |
  parallel --will-cite --pipe -N 2 "$neocand" --files-from - words.txt > console.txt
[ "$(grep -c '^done!$' console.txt)" = 2 ] || { cat console.txt; exit 1; }
for f in a.txt b.txt sub/c.txt 'sub/d e.txt'; do
  cp "corpus/$f" "alone/text"
  (cd alone && "$neocand" text ../words.txt > /dev/null)
  cmp "corpus/$f.new" alone/text.new
  cmp "corpus/$f.html" alone/text.html
done
find corpus -name '*.txt.new' -print0 | xargs -0 env LC_ALL=C sort -m > merged.new
find corpus -name '*.txt.new' -print0 | xargs -0 cat | LC_ALL=C sort > whole.new
cmp merged.new whole.new
[ "$(wc -l < merged.new)" = 12 ] || { cat merged.new; exit 1; }
