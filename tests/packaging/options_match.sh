#!/usr/bin/env bash
# options_match.sh PROGRAM PAGE [--not-in-help OPTION]...
# The options PROGRAM --help lists and those PAGE describes are the same;
# each one on one side only is named. PAGE is the program's manual page (its
# OPTIONS section), or the help page (.html) or README (.md) that shows the
# program's command line in a block starting "PROGRAM [".
# An option given with --not-in-help is documented before the program takes
# it: it must be missing from --help, so the exception goes once it is there.
set -euo pipefail
program=$1 page=$2
shift 2
not_in_help=()
while [ $# -gt 0 ]; do
  [ "$1" = --not-in-help ] || { echo "unknown argument: $1" >&2; exit 2; }
  not_in_help+=("$2")
  shift 2
done

# The option names of a column of option texts such as "-H, --tile-height N".
option_names() {
  grep -oE '(^|[ ,|])--?[A-Za-z][A-Za-z0-9-]*' | sed 's/^[ ,|]//' | sort -u
}

# --help: the lines that start with blanks and a dash, up to the gap before
# the explanation.
help_options=$("$program" --help | sed -n 's/^ \+\(-.*\)/\1/p' | sed 's/  .*//' | option_names)
case $page in
  *.html | *.md)
    # The block from its "PROGRAM [" line to its end, read as --help is.
    name=$(basename "$program")
    page_options=$(sed -n "/^\(<pre>\)\?$name \[/,/<\/pre>\|^\`\`\`/p" "$page" |
      sed -n 's/^ \+\(-.*\)/\1/p' | sed 's/  .*//' | option_names)
    ;;
  *)
    # The manual page: the tag line after each .TP of the OPTIONS section,
    # with the escaped dashes and font changes of roff taken out.
    page_options=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | sed -n '/^\.TP/{n;p}' |
      sed 's/\\-/-/g; s/\\f[BIRP]//g; s/"//g; s/^\.[A-Z]* //' | option_names)
    ;;
esac

failed=0
if [ -z "$help_options" ] || [ -z "$page_options" ]; then
  echo "no options found: --help gave [$help_options], $page gave [$page_options]"
  exit 1
fi
for option in "${not_in_help[@]}"; do
  if grep -qxF -- "$option" <<<"$help_options"; then
    echo "$option: --help lists it now; drop it from the options documented ahead of --help"
    failed=1
  fi
  help_options=$(printf '%s\n%s\n' "$help_options" "$option" | sort -u)
done
while read -r option; do
  echo "$option: in --help of $program, missing from $page"
  failed=1
done < <(comm -23 <(echo "$help_options") <(echo "$page_options"))
while read -r option; do
  echo "$option: in $page, missing from --help of $program"
  failed=1
done < <(comm -13 <(echo "$help_options") <(echo "$page_options"))
exit $failed
