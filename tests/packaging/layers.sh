#!/bin/sh
# The layers hold: nothing outside the DOS layer includes its inside, and
# the engines and what they stand on include no screen and no terminal.
set -e
src=${1:?usage: layers.sh SOURCE_DIR}/src
status=0
inside=$(grep -rlE '#include "dos/(internal|image)/' "$src" --include='*.h' --include='*.cpp' | grep -v "^$src/dos/" || true)
if [ -n "$inside" ]; then
  echo "the DOS layer's inside included from outside it:"
  echo "$inside"
  status=1
fi
engines=$(find "$src/text" "$src/dos" "$src/scan" "$src/convert" "$src/settings" "$src/platform" \
  -maxdepth 1 -name '*.h' -o -maxdepth 1 -name '*.cpp')
drawing=$(grep -lE '#include "(screen/|[a-z]+/screens/|settings/setup/|platform/terminal/|shell/)' $engines || true)
if [ -n "$drawing" ]; then
  echo "engine sources that include a screen or the terminal:"
  echo "$drawing"
  status=1
fi
exit $status
