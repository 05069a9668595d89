#!/bin/sh
# A CD-ROM image of 200,000 and of 1,000,000 empty files as drive D: against
# the same disc's primary view as a folder, and one of about 600 MB with data
# (see bench_image.cpp). Fails when the image job takes more than half the
# folder's CPU, its peak resident size passes an empty job's by 16 MiB
# (200,000 files) or 32 MiB (1,000,000 files), or it reads more than 1.5
# times the directory extents and description files.
set -e
build=${1:?usage: bench_image.sh BUILD_DIR}
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-image-XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null || :; rm -rf "$work"' EXIT
"$build/bench/bench_image" "$build/velmora" "$work" "${BENCH_ROUNDS:-5}"
