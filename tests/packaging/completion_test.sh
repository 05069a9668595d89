#!/bin/bash
# The bash completion, driven as bash drives it: COMP_WORDS split as
# COMP_WORDBREAKS splits them ("=" a word of its own), then the answers of
# _velmora for the program given compared with what each command takes.
set -eu
velmora=${1:?usage: completion_test.sh VELMORA SOURCE_DIR}
source=${2:?usage: completion_test.sh VELMORA SOURCE_DIR}
fail() { echo "completion_test: $*" >&2; exit 1; }
# shellcheck source=/dev/null
. "$source/completion/velmora"

# The completions of a command line whose last word is being typed.
complete_line() {
  local line=$1
  line=${line//=/ = }
  read -r -a COMP_WORDS <<<"$line"
  COMP_WORDS[0]=$velmora
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _velmora
  if ((${#COMPREPLY[@]})); then printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' '; fi
}

expect() {
  local got
  got=$(complete_line "$1")
  [[ $got == "$2" ]] || fail "'$1' completes to '$got', not '$2'"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/shelf" "$work/shelf/garbo" && : >"$work/shelf/simtel.iso"
cd "$work/shelf"

expect "velmora " "--help --version -V -h alternate convert job scan shelf "
expect "velmora s" "scan shelf "
expect "velmora scan MYCD --" "--descr-name --disc --help --letter --quiet --script "
expect "velmora scan MYCD -" "--descr-name --disc --help --letter --quiet --script -q "
expect "velmora alternate MYCD -" "--help --quiet -q "
expect "velmora convert MYCD --" "--continuations --date-stamps --descr-name --disc --help --length-column --letter --on-failed-open --quiet "
expect "velmora job MYCD --s" "--script "
expect "velmora shelf --" "--append --continuations --date-stamps --descr-name --diz --fresh --help --jobs --length-column --letter --quiet "
expect "velmora job MYCD --diz" "--diz "
expect "velmora convert MYCD --length-column " "auto no yes "
expect "velmora job MYCD --continuations " "drop join "
expect "velmora shelf --length-column " "auto no yes "
expect "velmora shelf --date-stamps=" "auto keep strip "
expect "velmora job MYCD --on-failed-open c" "continue "
expect "velmora scan MYCD --letter E" "E: "
# Discs are files and folders alike.
expect "velmora job MYCD --disc " "garbo simtel.iso "
expect "velmora job MYCD --disc=s" "simtel.iso "
expect "velmora shelf -j 8 " "garbo simtel.iso "
expect "velmora shelf g" "garbo "
# Nothing is made up where a name of the operator's own is asked for.
expect "velmora scan " ""
expect "velmora scan MYCD --script " ""
