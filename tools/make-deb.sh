#!/bin/sh
# Builds the Debian package velmora_VERSION_ARCH.deb in OUT_DIR from a build
# folder configured for /usr: the layout of `make install` (binary stripped),
# the man page and changelog compressed, the copyright file and the control
# file Debian wants, the libraries the binary links declared by
# dpkg-shlibdeps. Prints the package's path.
set -eu
build=${1:?usage: make-deb.sh BUILD_DIR OUT_DIR}
out=${2:?usage: make-deb.sh BUILD_DIR OUT_DIR}
source=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
# A staged install: the manifest it writes is set aside, so a build folder
# shared with `make install` keeps the list `make uninstall` reads.
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp -p "$manifest" "$work/manifest"
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null
if [ -f "$work/manifest" ]; then cp -p "$work/manifest" "$manifest"; else rm -f "$manifest"; fi

version=$("$root/usr/bin/velmora" --version | sed -n '1s/^velmora //p')
[ -n "$version" ] || { echo "make-deb.sh: the staged binary gives no version" >&2; exit 1; }
arch=$(dpkg --print-architecture)
# Who builds the package names himself as dch does, else the project.
maintainer="${DEBFULLNAME:-The velmora developers} <${DEBEMAIL:-velmora@example.org}>"
doc=$root/usr/share/doc/velmora

gzip -9n "$root/usr/share/man/man1/velmora.1"
# Debian keeps the licence as the copyright file, in its machine-readable form.
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: velmora"
  echo
  echo "Files: *"
  sed -n 's/^Copyright /Copyright: /p' "$source/LICENSE" | head -n 1
  echo "License: Expat"
  sed -n '/^Permission/,$p' "$source/LICENSE" | sed 's/^$/./; s/^/ /'
} >"$doc/copyright"
rm -f "$doc/LICENSE"
{
  echo "velmora ($version) unstable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- $maintainer  $(date -R -u -d @"${SOURCE_DATE_EPOCH:-$(stat -c %Y "$source/CMakeLists.txt")}")"
} | gzip -9n >"$doc/changelog.gz"

# dpkg-shlibdeps reads a source package's control file from the current folder.
mkdir -p "$work/src/debian" "$root/DEBIAN"
printf 'Source: velmora\n\nPackage: velmora\nArchitecture: any\n' >"$work/src/debian/control"
depends=$(cd "$work/src" && dpkg-shlibdeps -O "$root/usr/bin/velmora" | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "make-deb.sh: dpkg-shlibdeps found no libraries" >&2; exit 1; }

find "$root" -type d -exec chmod 0755 {} +
find "$root/usr/share" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/velmora"
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<CONTROL
Package: velmora
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Section: utils
Priority: optional
Description: CD-ROM script files for BBS sysops
 velmora walks a CD-ROM (a folder or an ISO 9660 image), reads the
 description file of every directory, checks each file it names and writes
 the script file a BBS's CD-ROM handler reads, with a conversion log and a
 collected file list. Full-screen setup screens in a DOS-like look, and a
 command line for unattended jobs and whole shelves of discs.
CONTROL
(cd "$root" && find usr -type f -exec md5sum {} + | LC_ALL=C sort -k 2) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$out"
package=$out/velmora_${version}_$arch.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >/dev/null
echo "$package"
