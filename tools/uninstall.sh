#!/bin/sh
# Removes every file an install wrote, as its install manifest lists them,
# and names each one it removed: a file already gone is not named again.
# The manifest lists the paths under the prefix; a staged install is removed
# with the same DESTDIR it was installed with.
set -eu
manifest=${1:?usage: uninstall.sh INSTALL_MANIFEST}
if [ ! -f "$manifest" ]; then
  echo "uninstall.sh: no $manifest: nothing was installed from this build" >&2
  exit 1
fi
removed=0
while IFS= read -r file || [ -n "$file" ]; do
  [ -n "$file" ] || continue
  path=${DESTDIR:-}$file
  if [ -e "$path" ] || [ -L "$path" ]; then
    rm -f -- "$path"
    echo "removed $path"
    removed=$((removed + 1))
  fi
done <"$manifest"
[ "$removed" -gt 0 ] || echo "uninstall.sh: nothing left to remove of $manifest" >&2
