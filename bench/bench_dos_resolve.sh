#!/bin/sh
# Resolving a whole CD's DOS paths against find over the same tree; fails
# when resolving takes more than 1.5 times as long.
set -e
build=${1:?usage: bench_dos_resolve.sh BUILD_DIR}
out=$("$build/bench/bench_dos_resolve")
echo "$out"
ratio=$(echo "$out" | awk '/^ratio/ {print $2}')
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }' || { echo "ratio $ratio above the target 1.5"; exit 1; }
