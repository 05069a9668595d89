#!/bin/sh
# Installs the Debian packages a make target needs when any is missing:
#   need-packages.sh run    the program (make run, make install, make bench)
#   need-packages.sh test   the program and its tests (make test, .ci/run)
#   need-packages.sh fuzz   the program and the fuzz targets (make fuzz)
#   need-packages.sh deb    the program and its Debian package (make deb)
# As root the missing packages are installed through apt-get; otherwise the
# exact apt-get line is printed and the script fails, so nothing half-builds.
# That line names what both `make run` and `make test` need, so a user goes
# to root once, whichever of the two came first.
set -eu

run_packages="cmake g++ make pkg-config libncurses-dev libarchive-dev libcdio-dev libiso9660-dev"
# groff-base and mandoc lint the man page; xorriso masters the CD-ROM images
# of the tests; dpkg-dev and lintian build and check the Debian package; zlib
# gives the check values of the archives the tests lay out by hand.
test_packages="$run_packages libgtest-dev tmux groff-base mandoc xorriso dpkg-dev lintian zlib1g-dev"
# libFuzzer and the sanitizer runtimes come with clang's runtime package;
# xorriso masters the image the image reader's fuzz target damages.
fuzz_packages="$run_packages clang libclang-rt-dev xorriso zlib1g-dev"
# dpkg-shlibdeps (in dpkg-dev) declares the libraries the package needs.
deb_packages="$run_packages dpkg-dev"

case "${1:-}" in
  run) wanted=$run_packages ;;
  test) wanted=$test_packages ;;
  fuzz) wanted=$fuzz_packages ;;
  deb) wanted=$deb_packages ;;
  *) echo "usage: need-packages.sh run|test|fuzz|deb" >&2; exit 64 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "need-packages.sh: not a Debian system (no dpkg-query); these must be installed: $wanted" >&2
  exit 0
fi

# The packages of the list given that are not installed, in its order.
missing_of() {
  out=
  for p in $1; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case "$status" in
      *"install ok installed"*) ;;
      *) out="$out $p" ;;
    esac
  done
  printf '%s' "${out# }"
}

missing=$(missing_of "$wanted")
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  # run is a part of test: ask for the test set at once.
  case "$1" in run) line=$(missing_of "$test_packages") ;; *) line=$missing ;; esac
  {
    echo "velmora needs Debian packages that are not installed: $missing"
    echo "Install them as root, then run make again:"
    echo "  apt-get install -y --no-install-recommends $line"
  } >&2
  exit 1
fi

echo "need-packages.sh: installing $missing" >&2
export DEBIAN_FRONTEND=noninteractive
# shellcheck disable=SC2086  # one word per package
apt-get install -y --no-install-recommends $missing ||
  { apt-get update && apt-get install -y --no-install-recommends $missing; }
