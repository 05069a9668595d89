#!/bin/sh
# A CD-ROM image of 20,000 and of 100,000 files as drive D: against the same
# disc's primary view as a folder (see bench_image.cpp). Fails when the image
# job takes more than 1.5 times the folder's CPU, or its peak resident size
# passes 24 MiB (20,000 files) or 64 MiB (100,000 files).
set -e
build=${1:?usage: bench_image.sh BUILD_DIR}
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-image-XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null || :; rm -rf "$work"' EXIT
"$build/bench/bench_image" "$build/velmora" "$work" "${BENCH_ROUNDS:-5}"
