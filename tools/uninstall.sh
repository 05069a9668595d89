#!/bin/sh
# Removes every file an install wrote, as its install manifest lists them.
# The manifest lists the paths under the prefix; a staged install is removed
# with the same DESTDIR it was installed with.
set -eu
manifest=${1:?usage: uninstall.sh INSTALL_MANIFEST}
if [ ! -f "$manifest" ]; then
  echo "uninstall.sh: no $manifest: nothing was installed from this build" >&2
  exit 1
fi
while IFS= read -r file || [ -n "$file" ]; do
  [ -n "$file" ] || continue
  rm -f -- "${DESTDIR:-}$file"
  echo "removed ${DESTDIR:-}$file"
done <"$manifest"
