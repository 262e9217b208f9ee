#!/usr/bin/env bash
# manual_renders.sh PAGE...
# Each manual page renders at 80 columns without a warning from man or groff
# (in the C locale, which is always there: a missing one is a warning too).
set -euo pipefail
failed=0
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || failed=1
  if [ -n "$warnings" ]; then
    printf '%s:\n%s\n' "$page" "$warnings"
    failed=1
  fi
done
exit $failed
