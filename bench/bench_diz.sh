#!/bin/sh
# `job --diz` on 10,000 ZIP archives against a floor that reads only their
# FILE_ID.DIZ with libarchive (see bench_diz.cpp). The disc is kept in the
# build folder between runs. BENCH_ROUNDS (at least 7) narrows a run.
set -e
build=${1:?usage: bench_diz.sh BUILD_DIR}
exec "$build/bench/bench_diz" "$build/velmora" "$build/bench/bench_diz_floor" "$build/bench-discs" \
  "${BENCH_ROUNDS:-7}"
