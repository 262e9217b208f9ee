#!/usr/bin/env bash
# Cutting a 4000 x 3000 JPEG or PNG picture into 40 x 32 JPEG tiles:
# tilvex-cut against ImageMagick's crop, in the same run. Prints both
# times, both peak resident memories and the ratios.
# With "cmyk", the same picture stored as CMYK (Adobe's inverted inks, as
# ImageMagick and print work write it) against it in RGB: the cost of the
# ink conversion, as the ratio CMYK / RGB.
# Usage: bench/cut_still_bench.sh [jpg|png|cmyk] [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-jpg}"
build="${2:-$root/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
command -v convert >/dev/null || { echo "needs ImageMagick (scripts/install-deps.sh --bench)"; exit 1; }

case "$kind" in
  jpg) convert -size 4000x3000 -seed 42 plasma:fractal -quality 90 "$work/big.jpg" ;;
  png) convert -size 4000x3000 -seed 42 plasma:fractal "PNG24:$work/big.png" ;;
  cmyk)
    convert -size 4000x3000 -seed 42 plasma:fractal -quality 90 "$work/big.jpg"
    convert "$work/big.jpg" -colorspace CMYK -quality 90 "$work/big-cmyk.jpg"
    ;;
  *) echo "kind: jpg, png or cmyk"; exit 2 ;;
esac
picture="$work/big.$kind"

best() {  # the best of three wall-clock times of a command, in seconds
  local best=
  for _ in 1 2 3; do
    rm -rf "$work/out" && mkdir "$work/out"
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    best=$(echo "$start $end ${best:-999999}" | awk '{t=$2-$1; print (t<$3)?t:$3}')
  done
  echo "$best"
}

peak_kb() {  # peak resident memory of a command, in KiB
  rm -rf "$work/out" && mkdir "$work/out"
  /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null 2>&1
  cat "$work/rss"
}

if [ "$kind" = cmyk ]; then
  rgb=$(best "$build/app/tilvex-cut" -q --no-bmp -o "$work/out" "$work/big.jpg")
  cmyk=$(best "$build/app/tilvex-cut" -q --no-bmp -o "$work/out" "$work/big-cmyk.jpg")
  rgb_kb=$(peak_kb "$build/app/tilvex-cut" -q --no-bmp -o "$work/out" "$work/big.jpg")
  cmyk_kb=$(peak_kb "$build/app/tilvex-cut" -q --no-bmp -o "$work/out" "$work/big-cmyk.jpg")
  echo "time: tilvex-cut RGB ${rgb}s, CMYK ${cmyk}s"
  echo "time ratio (CMYK / RGB): $(echo "$rgb $cmyk" | awk '{printf "%.2f", $2/$1}')"
  echo "peak memory: RGB $((rgb_kb / 1024)) MB, CMYK $((cmyk_kb / 1024)) MB"
  exit 0
fi

ours=$(best "$build/app/tilvex-cut" -q --no-bmp -o "$work/out" "$picture")
theirs=$(best convert "$picture" -crop 40x32 -quality 90 "$work/out/t_%d.jpg")
our_kb=$(peak_kb "$build/app/tilvex-cut" -q --no-bmp -o "$work/out" "$picture")
their_kb=$(peak_kb convert "$picture" -crop 40x32 -quality 90 "$work/out/t_%d.jpg")
echo "$kind: time: tilvex-cut ${ours}s, ImageMagick ${theirs}s"
echo "time ratio (ImageMagick / tilvex-cut): $(echo "$ours $theirs" | awk '{printf "%.1f", $2/$1}')"
echo "peak memory: tilvex-cut $((our_kb / 1024)) MB, ImageMagick $((their_kb / 1024)) MB"
echo "memory ratio (ImageMagick / tilvex-cut): $(echo "$our_kb $their_kb" | awk '{printf "%.1f", $2/$1}')"
