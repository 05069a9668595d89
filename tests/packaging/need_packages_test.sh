#!/bin/sh
# tools/need-packages.sh as a user on a machine missing packages, with
# dpkg-query and id faked: one apt-get line covers `make run` and `make
# test` whichever comes first, and the README's first command installs that
# whole set, make among it.
set -eu
source=${1:?usage: need_packages_test.sh SOURCE_DIR}
fail() { echo "need_packages_test: $*" >&2; exit 1; }

fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
# Installed: the packages named in $fake/installed, one a line.
cat >"$fake/dpkg-query" <<'FAKE'
#!/bin/sh
for p; do :; done
grep -qx "$p" "$(dirname "$0")/installed" && printf 'install ok installed'
exit 0
FAKE
printf '#!/bin/sh\necho 1000\n' >"$fake/id"
chmod +x "$fake/dpkg-query" "$fake/id"
: >"$fake/installed"

# The apt-get line printed for one target; its exit status must be 1.
line_for() {
  if PATH=$fake:$PATH sh "$source/tools/need-packages.sh" "$1" 2>"$fake/said"; then
    fail "$1 went on with packages missing"
  fi
  grep 'apt-get install' "$fake/said" | sed 's/.*--no-install-recommends //' | tr ' ' '\n' | sort | tr '\n' ' '
}

test_set=$(line_for test)
case " $test_set " in *" make "*) ;; *) fail "the test set lacks make: $test_set" ;; esac
[ "$(line_for run)" = "$test_set" ] || fail "run asks for '$(line_for run)', test for '$test_set'"

# With everything of the test set but tmux there, run needs nothing and test
# asks for tmux alone.
printf '%s\n' $test_set | grep -vx tmux >"$fake/installed"
PATH=$fake:$PATH sh "$source/tools/need-packages.sh" run 2>/dev/null || fail "run stopped without a missing package"
[ "$(line_for test)" = "tmux " ] || fail "test asks for '$(line_for test)' instead of tmux"

# The README's first code block, its lines joined where they end in a backslash.
first=$(awk '/^    / {print; found=1; next} found {exit}' "$source/README.md" | sed 's/^    //' |
  sed -e ':a' -e '/\\$/N; s/\\\n *//; ta')
case "$first" in "apt-get install"*) ;; *) fail "the README's first command is not apt-get: $first" ;; esac
readme_set=$(printf '%s\n' "$first" | sed 's/.*--no-install-recommends //' | tr ' ' '\n' | grep . | sort | tr '\n' ' ')
[ "$readme_set" = "$test_set" ] || fail "the README installs '$readme_set', the tests need '$test_set'"

# The packages the README says build the program are those `make run` asks for.
said=$(tr '\n' ' ' <"$source/README.md" | grep -o 'above: [^;]*build the program' | grep -o '`[^`]*`' | tr -d '`' |
  sort | tr '\n' ' ')
run_set=$(sed -n 's/^run_packages="\(.*\)"$/\1/p' "$source/tools/need-packages.sh" | tr ' ' '\n' | sort | tr '\n' ' ')
[ -n "$run_set" ] || fail "no run_packages line in tools/need-packages.sh"
[ "$said" = "$run_set" ] || fail "the README says '$said' build the program, make run needs '$run_set'"
