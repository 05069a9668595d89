#!/bin/sh
# Creates a velmora home directory for trying the program out: drive D: is the
# sample disc in demo/cd, and the directory settings name the home directory
# for the directory file, the script files and the logs. Running it again
# keeps settings changed on the setup screens and only renews the drive link.
set -eu
# Lengths below count bytes, as the settings slots do.
LC_ALL=C
export LC_ALL

home=${1:?usage: make-home.sh HOME_DIR}
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$home/drives"
home=$(cd "$home" && pwd)

# The drive table: drives/D is the root of drive D:.
ln -sfn "$here/cd" "$home/drives/D"

dirs_ini="$home/vlmdirs.ini"
[ -f "$dirs_ini" ] && exit 0

# A directory slot holds 30 characters; "." names the home directory when
# its path is longer.
dir=$home
[ ${#dir} -le 30 ] || dir=.

# The editor: the user's own ($VISUAL, then $EDITOR), else a pager a newcomer
# can leave with q. A command longer than the slot's 30 characters is passed over.
editor=
for candidate in "${VISUAL:-}" "${EDITOR:-}" less more; do
  [ -n "$candidate" ] && [ ${#candidate} -le 30 ] || continue
  if command -v "${candidate%% *}" >/dev/null 2>&1; then
    editor=$candidate
    break
  fi
done
[ -n "$editor" ] || editor=more

# One slot: the text, then NUL bytes up to 31 in all.
slot() {
  printf '%s' "$1"
  dd if=/dev/zero bs=1 count=$((31 - ${#1})) 2>/dev/null
}

tmp="$dirs_ini.new"
{
  slot "$dir"        # home_dir
  slot "D:"          # cdrom_drive
  slot "$dir"        # script_dir
  slot "$dir"        # log_dir
  slot "$editor"     # editor
  slot "FILES.BBS"   # descr_name
  dd if=/dev/zero bs=1 count=206 2>/dev/null
} >"$tmp"
size=$(wc -c <"$tmp" | tr -d ' ')
if [ "$size" -ne 392 ]; then
  rm -f "$tmp"
  echo "make-home.sh: vlmdirs.ini came out $size bytes, not 392" >&2
  exit 1
fi
mv "$tmp" "$dirs_ini"
