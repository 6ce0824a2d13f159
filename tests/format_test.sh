#!/bin/sh
# The sources, C++ and JavaScript, pass the checked-in .clang-format.
set -eu
repo=$1
command -v clang-format >/dev/null 2>&1 || { echo "clang-format not installed: skipped"; exit 77; }
cd "$repo"
clang-format --dry-run -Werror src/*.cpp src/*/*.cpp src/*/*.h tests/*.cpp tests/*.h fuzz/*.cpp fuzz/*.h bench/*.cpp \
  review/*.js tests/browser/*.js bench/*.js
