#!/bin/sh
# Without a display the program ends cleanly with status 2, never with Qt's
# abort (134): a wrong command line gets the usage, a picture to open is told
# that the window needs a display. Qt picks its platform itself here, as for
# a user who has set nothing.
# Usage: without_display.sh TILVEX PICTURE
tilvex=$1
picture=$2
err=$(mktemp)
trap 'rm -f "$err"' EXIT
status=0
no_display() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE "$tilvex" "$@" \
    2>"$err" </dev/null
}
check() {
  code=$1
  what=$2
  pattern=$3
  if [ "$code" -ne 2 ]; then
    echo "tilvex $what: exit status $code, want 2" >&2
    status=1
  fi
  if ! grep -q "$pattern" "$err"; then
    echo "tilvex $what: no '$pattern' on standard error:" >&2
    cat "$err" >&2
    status=1
  fi
}
no_display --bogus
check $? "--bogus" '^Usage: tilvex'
no_display a.jpg b.jpg
check $? "a.jpg b.jpg" '^Usage: tilvex'
no_display "$picture"
check $? "PICTURE" 'нужен графический дисплей'
exit $status
