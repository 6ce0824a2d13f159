#!/bin/sh
# Installs into a fresh prefix and checks that the binary runs from there
# and that man finds the manual page under it.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
[ -x "$prefix/bin/neocand" ] || { echo "no bin/neocand"; exit 1; }
[ -f "$prefix/share/man/man1/neocand.1" ] || { echo "no share/man/man1/neocand.1"; exit 1; }
"$prefix/bin/neocand" | grep -q "^usage: neocand" || { echo "installed binary does not run"; exit 1; }
if command -v man >/dev/null 2>&1; then
  found=$(man -M "$prefix/share/man" -w neocand)
  [ "$found" = "$prefix/share/man/man1/neocand.1" ] || { echo "man found: $found"; exit 1; }
fi
