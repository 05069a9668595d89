#!/bin/sh
# The man page formats without a single warning.
set -eu
page=${1:?usage: man_lint.sh PAGE}
out=$(groff -ww -z -man "$page" 2>&1)
if [ -n "$out" ]; then
  printf '%s\n' "$out"
  exit 1
fi
