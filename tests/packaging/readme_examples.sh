#!/bin/sh
# Every example of the README, pasted into a POSIX shell as it stands: each
# code block runs in a fresh HOME that holds the discs it names, and what it
# was meant to do is checked. Blocks that need root or are the build itself
# are named below with the test that covers them; any other block no check
# knows fails the test, so a new example cannot go untried.
set -eu
velmora=${1:?usage: readme_examples.sh VELMORA SOURCE_DIR}
source=$2
fail() { echo "readme_examples: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'tmux -L "velmora-readme-$$" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$velmora" "$work/bin/velmora"

# The code blocks, indented by four spaces, one file each, continued lines joined.
awk -v dir="$work" '
  /^    / { if (!open) { n++; open = 1 } sub(/^    /, ""); print > (dir "/block" n); next }
  { open = 0 }
' "$source/README.md"

disc() { mkdir -p "$(dirname "$1")" && cp -R "$source/demo/cd" "$1"; }
image() {
  mkdir -p "$(dirname "$1")"
  xorriso -as mkisofs -quiet -o "$1" "$source/demo/cd" 2>/dev/null || fail "xorriso could not master $1"
}

# A fresh HOME with every disc the examples name, and a velmora home in it
# (the current directory of each example) whose drive D: is a disc too.
fresh_home() {
  rm -rf "$work/home"
  HOME=$work/home
  disc "$HOME/discs/shareware1"
  disc "$HOME/work/drives/D"
  image "$HOME/cds/simtel.iso"
  image "$HOME/cds/share2.iso"
  image "$HOME/more/garbo.iso"
}

# The exit status and output of the block, pasted into sh.
paste_block() {
  status=0
  (cd "$HOME/work" && HOME=$HOME PATH=$work/bin:$PATH VELMORA= sh "$1" >"$work/out" 2>"$work/err") || status=$?
}
done_or_skipped() { [ "$status" -le 1 ] || fail "'$first' ended with $status: $(cat "$work/err")"; }
holds() { grep -qF -- "$2" "$1" || fail "'$first' left no '$2' in $1"; }

ran=0
for block in "$work"/block*; do
  first=$(head -n 1 "$block")
  fresh_home
  case "$first" in
    "apt-get install "*) continue ;;  # need_packages_test: the set the make targets need
    "apt install ./build/velmora_"*) continue ;;  # deb_test: the package and its dependencies
    "make run "*) continue ;;  # the build and the tests themselves
    "velmora job MYCD --disc ~/discs/shareware1"*)
      paste_block "$block"
      done_or_skipped
      holds "$HOME/work/MYCD.BBS" 'E:\GAMES'
      # The second line's alternate path kept its backslash.
      holds "$HOME/work/MYCD.DAT" 'D:\DESCR\xxx1.yyy'
      ;;
    'velmora shelf -j 8 ~/cds/*.iso GARBO2="$HOME/more/garbo.iso"')
      paste_block "$block"
      done_or_skipped
      for cd in SIMTEL SHARE2 GARBO2; do
        holds "$HOME/work/$cd.BBS" 'D:\GAMES'
        holds "$work/out" "$cd	"
      done
      [ -f "$HOME/work/SHELF.RPT" ] || fail "the shelf wrote no SHELF.RPT"
      ;;
    "set -sg escape-time 10")
      tmux -L "velmora-readme-$$" -f "$block" start-server \; show-options -s escape-time >"$work/out" ||
        fail "tmux refuses '$first'"
      holds "$work/out" "escape-time 10"
      ;;
    "mkdir -p ~/velmora/drives")
      paste_block "$block"
      [ "$status" -eq 0 ] || fail "the drive table example ended with $status: $(cat "$work/err")"
      [ "$(readlink "$HOME/velmora/drives/D")" = /mnt/cdrom ] || fail "no drive D: link"
      [ "$(readlink "$HOME/velmora/drives/E")" = /srv/discs/shareware1 ] || fail "no drive E: link"
      # The image drive is one velmora can walk.
      (cd "$HOME" && VELMORA=$HOME/velmora "$velmora" scan SIMTEL --letter F: --quiet >/dev/null) ||
        fail "drive F:, linked to an image, does not scan"
      holds "$HOME/velmora/SIMTEL.DAT" 'GAMES'
      ;;
    *) fail "a README example no check knows: $first" ;;
  esac
  ran=$((ran + 1))
done
[ "$ran" -ge 4 ] || fail "only $ran README examples found to run"
