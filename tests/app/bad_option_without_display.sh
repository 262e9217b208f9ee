#!/bin/sh
# A wrong command line is answered with the usage and status 2 even where
# no display can be reached (Qt would end the program first, status 134).
# Usage: bad_option_without_display.sh TILVEX
tilvex=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT
status=0
for args in "--bogus" "a.jpg b.jpg"; do
  # shellcheck disable=SC2086  # the arguments are split on purpose
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$tilvex" $args 2>"$err" </dev/null
  code=$?
  if [ "$code" -ne 2 ]; then
    echo "tilvex $args: exit status $code, want 2" >&2
    status=1
  fi
  if ! grep -q '^Usage: tilvex' "$err"; then
    echo "tilvex $args: no usage on standard error:" >&2
    cat "$err" >&2
    status=1
  fi
done
exit $status
