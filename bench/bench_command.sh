#!/bin/sh
# velmora convert on the command line against the screens' conversion and
# find, on the 1,000 x 100 synthetic disc (see bench_command.cpp). The disc is
# kept in the build folder between runs; BENCH_ROUNDS sets the rounds.
set -e
build=${1:?usage: bench_command.sh BUILD_DIR}
exec "$build/bench/bench_command" "$build/velmora" "$build/bench-discs" "${BENCH_ROUNDS:-7}"
