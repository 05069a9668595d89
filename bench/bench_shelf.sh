#!/bin/sh
# velmora shelf over 40 images of 2,500 files with 1 and 8 jobs against one
# find over their primary views (see bench_shelf.cpp). Fails when 8 jobs
# take more wall time than the find.
set -e
build=${1:?usage: bench_shelf.sh BUILD_DIR}
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-shelf-XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null || :; rm -rf "$work"' EXIT
"$build/bench/bench_shelf" "$build/velmora" "$work" "${BENCH_ROUNDS:-5}"
