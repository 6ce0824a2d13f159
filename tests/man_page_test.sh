#!/bin/sh
# The manual page renders without a warning, and its usage line and the
# README's are the program's own.
set -eu
repo=$1
neocand=$2
command -v groff >/dev/null 2>&1 || { echo "groff not installed: skipped"; exit 77; }
warnings=$(groff -man -ww -z "$repo/doc/neocand.1" 2>&1)
[ -z "$warnings" ] || { echo "groff warnings: $warnings"; exit 1; }
usage=$("$neocand" || true)
[ "$usage" = "usage: neocand TEXT [DICTIONARY...]" ] || { echo "usage line: $usage"; exit 1; }
groff -man -Tutf8 "$repo/doc/neocand.1" 2>/dev/null | sed 's/.\x08//g' | grep -qF "$usage" ||
  { echo "manual page lacks: $usage"; exit 1; }
grep -qF "$usage" "$repo/README.md" || { echo "README lacks: $usage"; exit 1; }
# Every option that --help names is in the manual page and in the README.
page=$(groff -man -Tutf8 "$repo/doc/neocand.1" 2>/dev/null | sed 's/.\x08//g; s/\xe2\x80\x90/-/g')
for option in $("$neocand" --help | grep -o -- '--[a-z0-9][a-z0-9-]*' | sort -u); do
  printf '%s\n' "$page" | grep -qF -- "$option" || { echo "manual page lacks: $option"; exit 1; }
  grep -qF -- "$option" "$repo/README.md" || { echo "README lacks: $option"; exit 1; }
done
