#!/bin/sh
# Builds the Debian package from a build folder and checks what apt would
# install: the layout of `make install` under /usr, a Depends line that
# covers the package of every library the binary links, sound md5sums, and
# no lintian error or warning.
set -eu
build=${1:?usage: deb_test.sh BUILD_DIR SOURCE_DIR}
source=$2
fail() { echo "deb_test: $*" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
package=$(sh "$source/tools/make-deb.sh" "$build" "$out")
[ -f "$package" ] || fail "no package at '$package'"

contents=$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort | tr '\n' ' ')
expected="./usr/bin/velmora ./usr/share/bash-completion/completions/velmora ./usr/share/doc/velmora/README.md ./usr/share/doc/velmora/changelog.gz ./usr/share/doc/velmora/copyright ./usr/share/man/man1/velmora.1.gz "
[ "$contents" = "$expected" ] || fail "files: $contents"

depends=$(dpkg-deb -f "$package" Depends)
for lib in $(readelf -d "$build/velmora" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  path=$(ldd "$build/velmora" | awk -v l="$lib" '$1 == l {print $3}')
  owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")") || fail "no package holds $lib"
  name=${owner%%:*}
  printf '%s\n' "$depends" | tr ',' '\n' | grep -q "^ *$name\( \|$\)" || fail "Depends lacks $name (for $lib): $depends"
done

root=$out/root
dpkg-deb -x "$package" "$root"
dpkg-deb -e "$package" "$root/DEBIAN"
(cd "$root" && md5sum --quiet -c DEBIAN/md5sums) || fail "md5sums do not match the files"
[ "$(dpkg-deb -f "$package" Version)" = "$("$build/velmora" --version | sed -n '1s/^velmora //p')" ] ||
  fail "the package's version is not the program's"

# --allow-root: CI runs as root, which lintian otherwise refuses.
findings=$(lintian --allow-root --fail-on none "$package" 2>&1 | grep '^[EW]: ' || true)
[ -z "$findings" ] || fail "lintian: $findings"
