#!/bin/sh
# Runs the binary once under valgrind's memcheck on a small text with every
# kind of line: any invalid access or leak fails the test.
set -eu
neocand=$1
command -v valgrind >/dev/null 2>&1 || { echo "valgrind not installed: skipped"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
printf '  O blog cresceu & <viralizou>.\r\n\nDisse-lhe: blog!\n\t\301NGELA 1\252 n\260 a\000b\n%s\n' \
  "$(head -c 20000 /dev/zero | tr '\0' x)" > t.txt
printf 'o\r\nCresceu\n\n \nblog\n' > d.txt
valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --trace-children=no "$neocand" t.txt d.txt > console.txt
grep -q "different new words found" console.txt
