#!/bin/sh
# The man page formats without a single warning, by groff and by mandoc
# (which also holds the date to a form it can read).
set -eu
page=${1:?usage: man_lint.sh PAGE}
out=$(groff -ww -z -man "$page" 2>&1; mandoc -T lint -W warning "$page" 2>&1 || true)
if [ -n "$out" ]; then
  printf '%s\n' "$out"
  exit 1
fi
