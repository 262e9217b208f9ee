#!/usr/bin/env bash
# run_script_test.sh RUN_SH TILVEX_CUT GIF JPEG
# scripts/run.sh as a user calls it from a folder of their own, with names
# relative to that folder: the tiles go where the names say, nothing lands
# in the repository, and the page it prints is the one the cut wrote
# (view_gif.htm for a GIF). It cuts with the tilvex-cut given, so nothing is
# installed or built.
set -uo pipefail
run=$1 cut=$2 gif=$3 jpeg=$4
repo=$(cd "$(dirname "$run")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/me/pictures"
cp "$gif" "$work/me/pictures/moon impact.gif"
cp "$jpeg" "$work/me/pictures/photo.jpg"
cd "$work/me" || exit 1

failed=0
fail() {
  echo "$*"
  failed=1
}
# PICTURE FOLDER STATUS PAGE: run.sh PICTURE FOLDER ends with STATUS and, if
# it is 0, names FOLDER/PAGE, which exists; FOLDER is never made in the
# repository, nor, when the cut fails, here.
while IFS='|' read -r picture folder status page; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY TILVEX_CUT="$cut" "$run" "$picture" "$folder" 2>"$work/err")
  have=$?
  [ "$have" -eq "$status" ] || fail "run.sh $picture $folder: status $have, want $status: $(cat "$work/err")"
  [ ! -e "$repo/$folder" ] || fail "run.sh $picture $folder: made $repo/$folder"
  if [ "$status" -ne 0 ]; then
    [ ! -e "$folder" ] || fail "run.sh $picture $folder: failed and left $folder"
    continue
  fi
  want="Mosaic page: $work/me/$folder/$page"
  [ "$out" = "$want" ] || fail "run.sh $picture $folder: printed [$out], want [$want]"
  [ -f "$folder/$page" ] || fail "run.sh $picture $folder: $folder/$page is missing"
done <<'CASES'
pictures/moon impact.gif|gif tiles|0|view_gif.htm
pictures/photo.jpg|jpeg tiles|0|view_jpg.htm
pictures/photo.jpg|pictures/nested/deeper|0|view_jpg.htm
pictures/missing.jpg|never made|1|
CASES
exit $failed
