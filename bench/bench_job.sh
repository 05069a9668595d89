#!/bin/sh
# The whole job of the real program on five shapes of disc against the floor
# program and find, by CPU time (see bench_job.cpp). The discs are kept in the
# build folder between runs. BENCH_ROUNDS (at least 7; 9 unless told) and BENCH_SHAPES
# (some of: 100k 1M wide deep real) narrow a run; BENCH_JOB_ONLY=1 runs only the
# command line's job against the floor, BENCH_DECIDED_ONLY=1 only the command
# line's rounds of options decided against options given.
set -e
build=${1:?usage: bench_job.sh BUILD_DIR}
# shellcheck disable=SC2086
exec "$build/bench/bench_job" "$build/velmora" "$build/bench/bench_floor" "$build/bench-discs" \
  "${BENCH_ROUNDS:-9}" ${BENCH_SHAPES:-}
