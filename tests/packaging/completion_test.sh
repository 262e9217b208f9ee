#!/usr/bin/env bash
# completion_test.sh COMPLETION TILVEX_CUT
# The bash completion of tilvex-cut, loaded as bash-completion loads it:
# options come from the program's --help, pictures by their extensions in
# either case, folders only after -o.
set -uo pipefail
script=$1 program=$2
bash -n "$script" || exit 1
# bash_completion reads unset variables, so it is sourced without -u.
set +u
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || exit 1
# shellcheck disable=SC1090
source "$script" || exit 1

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
mkdir sub
touch a.jpg B.PNG c.JPEG d.webp e.gif f.bmp g.ico h.ani i.wmf j.emf k.jfif l.JPE m.dib notes.txt README

failed=0
# expect WANT WORD...: completing the last WORD offers exactly WANT (sorted,
# space-separated).
expect() {
  local want=$1
  shift
  COMP_WORDS=("$program" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _tilvex_cut "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local have
  have=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
  if [ "$have" != "$want" ]; then
    echo "completing [$*]: have [$have], want [$want]"
    failed=1
  fi
}

expect "--tile-height --tile-width" --tile
expect "--no-bmp --no-gif --no-jpg" -q --no
expect "B.PNG a.jpg c.JPEG d.webp e.gif f.bmp g.ico h.ani i.wmf j.emf k.jfif l.JPE m.dib sub" ""
expect "a.jpg" -H 8 a
expect "sub" -o ""
expect "sub" --output ""
expect "" -H ""
expect "" --tile-width ""
expect "" --grid ""
expect "" --quality ""
expect "--png" --pn
expect "a.jpg" --webp a
exit $failed
