#!/bin/sh
# Runs every fuzz target of build folder $1 at once for $2 seconds each, on a
# working corpus seeded from fuzz/corpus/<target>, and prints per target the
# seconds, executions and outcome. Crash inputs land in $1/crashes/<target>/.
# Exits non-zero when any target failed.
set -u
build=$1
seconds=$2
here=$(dirname "$0")
status=0
pids=""
# The targets that build homes per input run much faster on a memory file system.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then TMPDIR=/dev/shm; export TMPDIR; fi
LSAN_OPTIONS="suppressions=$(cd "$here" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export LSAN_OPTIONS
for bin in "$build"/targets/*_fuzz; do
  name=$(basename "$bin" _fuzz)
  mkdir -p "$build/corpus/$name" "$build/crashes/$name" "$build/logs"
  seeds="$here/corpus/$name"
  [ -d "$seeds" ] || seeds=""
  # The image reader's known library leak is told by a frame past the first
  # two, which only the slow unwinder gives.
  unwind=
  [ "$name" = iso_image ] && unwind=fast_unwind_on_malloc=0
  ASAN_OPTIONS="${unwind}${ASAN_OPTIONS:+:$ASAN_OPTIONS}" "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$name/" "$build/corpus/$name" $seeds \
    >"$build/logs/$name.log" 2>&1 &
  pids="$pids $!:$name"
done
printf '%-16s %8s %14s %10s  %s\n' target seconds executions corpus outcome
for entry in $pids; do
  pid=${entry%%:*}
  name=${entry#*:}
  if wait "$pid"; then outcome=ok; else outcome="FAILED (see $build/logs/$name.log)"; status=1; fi
  log="$build/logs/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
  corpus=$(ls "$build/corpus/$name" | wc -l)
  printf '%-16s %8s %14s %10s  %s\n' "$name" "${time:-?}" "${runs:-?}" "$corpus" "$outcome"
done
exit $status
