#!/bin/sh
# Installs a build into a staging folder (DESTDIR) under a prefix, checks that
# the stripped binary, the man page, the documentation and the bash
# completion land where the prefix says and that the binary runs, then
# removes what the install manifest lists, naming only what it removed.
set -eu
cmake=${1:?usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR}
build=$2
source=$3

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=/opt/velmora-test
fail() { echo "install_test: $*" >&2; exit 1; }

DESTDIR=$stage "$cmake" --install "$build" --prefix "$prefix" --strip >/dev/null
bin=$stage$prefix/bin/velmora
page=$stage$prefix/share/man/man1/velmora.1
doc=$stage$prefix/share/doc/velmora
completion=$stage$prefix/share/bash-completion/completions/velmora

[ -x "$bin" ] || fail "no executable $bin"
readelf -S "$bin" | grep -q '\.symtab' && fail "$bin is not stripped"
readelf -S "$build/velmora" | grep -q '\.symtab' || fail "the built binary has no symbols to strip"
cmp -s "$page" "$source/doc/velmora.1" || fail "$page is not doc/velmora.1"
cmp -s "$doc/README.md" "$source/README.md" || fail "no README.md in $doc"
cmp -s "$doc/LICENSE" "$source/LICENSE" || fail "no LICENSE in $doc"
cmp -s "$completion" "$source/completion/velmora" || fail "no bash completion at $completion"
version=$("$bin" --version) || fail "the installed binary does not run"
case "$version" in velmora\ *) ;; *) fail "unexpected version line: $version" ;; esac

manifest=$build/install_manifest.txt
grep -qx "$prefix/bin/velmora" "$manifest" || fail "the binary is missing from $manifest"
# One file gone before the uninstall: it is not named as removed.
rm "$doc/LICENSE"
said=$(DESTDIR=$stage sh "$source/tools/uninstall.sh" "$manifest")
for f in "$bin" "$page" "$doc/README.md" "$completion"; do
  [ ! -e "$f" ] || fail "uninstall left $f behind"
  printf '%s\n' "$said" | grep -qxF "removed $f" || fail "uninstall did not name $f: $said"
done
[ "$(printf '%s\n' "$said" | wc -l)" -eq "$(($(grep -c . "$manifest") - 1))" ] ||
  fail "uninstall named more than it removed: $said"
printf '%s\n' "$said" | grep -q LICENSE && fail "uninstall named a file that was already gone"
again=$(DESTDIR=$stage sh "$source/tools/uninstall.sh" "$manifest" 2>/dev/null)
[ -z "$again" ] || fail "a second uninstall named files: $again"
