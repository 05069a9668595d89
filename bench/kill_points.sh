#!/bin/sh
# By hand, not from run-all.sh: the real program's job on a 100,000-entry
# disc killed with SIGKILL at POINTS points (50 unless told), each kill
# followed by a normal job, checking that the script file and the list are
# the older bytes plus whole conversions and that nothing is left in the
# home. Exit 1 when any point is bad.
set -e
build=${1:?usage: kill_points.sh BUILD_DIR [POINTS]}
exec "$build/bench/kill_points" "$build/velmora" "$build/bench-discs" "${2:-50}"
