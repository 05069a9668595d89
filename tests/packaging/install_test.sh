#!/bin/sh
# Installs a build into a staging folder (DESTDIR) under a prefix, checks that
# the binary and the man page land where the prefix says and that the binary
# runs, then removes what the install manifest lists.
set -eu
cmake=${1:?usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR}
build=$2
source=$3

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=/opt/velmora-test

DESTDIR=$stage "$cmake" --install "$build" --prefix "$prefix" >/dev/null
bin=$stage$prefix/bin/velmora
page=$stage$prefix/share/man/man1/velmora.1
fail() { echo "install_test: $*" >&2; exit 1; }

[ -x "$bin" ] || fail "no executable $bin"
cmp -s "$bin" "$build/velmora" || fail "$bin is not the built binary"
cmp -s "$page" "$source/doc/velmora.1" || fail "$page is not doc/velmora.1"
version=$("$bin" --version) || fail "the installed binary does not run"
case "$version" in velmora\ *) ;; *) fail "unexpected version line: $version" ;; esac

manifest=$build/install_manifest.txt
grep -qx "$prefix/bin/velmora" "$manifest" || fail "the binary is missing from $manifest"
DESTDIR=$stage sh "$source/tools/uninstall.sh" "$manifest" >/dev/null
[ ! -e "$bin" ] && [ ! -e "$page" ] || fail "uninstall left files behind"
