#!/bin/sh
# A whole conversion against find over the same tree (fails above 1.5 times
# as long), and the peak memory of runs of 10,000 and 100,000 entries (fails
# when the larger run needs more than 4 MB beyond the smaller one).
set -e
build=${1:?usage: bench_convert.sh BUILD_DIR}
bin="$build/bench/bench_convert"
out=$("$bin")
echo "$out"
ratio=$(echo "$out" | awk '/^ratio/ {print $2}')
small=$("$bin" rss 10000 | awk '/^rss/ {print $3}')
large=$("$bin" rss 100000 | awk '/^rss/ {print $3}')
echo "peak rss        10000 entries: ${small} KB, 100000 entries: ${large} KB"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }' || { echo "ratio $ratio above the target 1.5"; exit 1; }
awk -v s="$small" -v l="$large" 'BEGIN { exit !(l - s <= 4096) }' ||
  { echo "peak memory grows with the entries"; exit 1; }
