#!/bin/sh
# Runs every benchmark script with the benchmark build directory.
set -e
build=${1:?usage: run-all.sh BUILD_DIR}
here=$(dirname "$0")
for script in "$here"/bench_*.sh; do
  [ -f "$script" ] || continue
  echo "== $(basename "$script")"
  sh "$script" "$build"
done
