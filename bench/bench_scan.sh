#!/bin/sh
# The directory scanner over 5,000 directories against find over the same
# tree; fails when the scan takes more than 1.5 times as long.
set -e
build=${1:?usage: bench_scan.sh BUILD_DIR}
out=$("$build/bench/bench_scan")
echo "$out"
ratio=$(echo "$out" | awk '/^ratio/ {print $2}')
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }' || { echo "ratio $ratio above the target 1.5"; exit 1; }
