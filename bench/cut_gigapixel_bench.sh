#!/usr/bin/env bash
# A picture of WIDTH x HEIGHT pixels (default 40000 x 25000, a gigapixel),
# as a JPEG and as a PNG written row by row, cut into JPEG tiles of 32 x 32
# by tilvex-cut (in bands) and by `vips dzsave` into the same tiles, in the
# same run: wall time and peak memory of each.
#
#   bench/cut_gigapixel_bench.sh [BUILD_DIR [WIDTH HEIGHT]]
#
# BUILD_DIR is a release build with the benchmarks (default build/); vips
# comes with scripts/install-deps.sh --bench. The pictures and the tiles
# (about a million files each) go to a temporary folder that is removed at
# the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
width="${2:-40000}"
height="${3:-25000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target tilvex-cut make_big_picture >/dev/null
cut="$build/app/tilvex-cut"

measure() {
  local name="$1"
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || echo "$name: status $?"
  read -r seconds kb < <(tail -1 "$work/time")
  printf '%-28s %8s s %9s KB\n' "$name" "$seconds" "$kb"
}

for kind in jpg png; do
  picture="$work/picture.$kind"
  "$build/bench/make_big_picture" "$width" "$height" "$picture"
  echo "== $width x $height $kind, $(stat -c %s "$picture") bytes"
  mkdir "$work/tilvex"
  measure "tilvex-cut" "$cut" -q -H 32 -W 32 --no-bmp --no-gif -o "$work/tilvex" "$picture"
  echo "  $(find "$work/tilvex" -name '*.jpg' | wc -l) tiles"
  rm -rf "$work/tilvex"
  if command -v vips >/dev/null; then
    measure "vips dzsave" vips dzsave "$picture" "$work/vips" --tile-size 32 --overlap 0 \
      --depth one --suffix .jpg
    rm -rf "$work/vips" "$work/vips_files" "$work/vips.dzi"
  fi
  rm -f "$picture"
done
