#!/usr/bin/env bash
# Makes the optimised animated GIF of the tile benchmark: 380 frames of
# 472 x 298, a group of four shapes moving over a still background, drawn with
# ImageMagick on one palette and optimised with `gifsicle -O3`, so that after
# the first frame every frame is a small patch at an offset with
# transparency standing for unchanged pixels, as in nearly every GIF found
# on the web.
#
#   bench/make_sprites_gif.sh [FOLDER]   prints the path of the file it made
set -euo pipefail
folder="${1:-$(mktemp -d)}"
mkdir -p "$folder"
file="$folder/sprites_472x298x380_O3.gif"
if [ ! -s "$file" ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  # The background: a plasma of 5 levels a channel (125 colours) with a
  # few boxes.
  convert -seed 3 -size 472x298 plasma:fractal -posterize 5 \
    -fill '#203040' -draw 'rectangle 0,250 471,297' \
    -fill '#e0e0d0' -draw 'rectangle 30,30 130,90' "$work/background.png"
  convert "$work/background.png" -unique-colors \
    \( -size 4x1 xc:'#ff2020' xc:'#20ff20' xc:'#2020ff' xc:'#ffff00' +append \) \
    +append "$work/palette.png"
  convert "$work/background.png" "$work/background.mpc"
  # The shapes move together as a group that wanders over the picture, so
  # that each frame changes one small area.
  for ((i = 0; i < 380; i++)); do
    gx=$((20 + (i * 3) % 380)) gy=$((20 + (i * 2) % 180))
    ax=$((gx + i % 10)) ay=$((gy))
    bx=$((gx + 50)) by=$((gy + 20 + i % 8))
    cx=$((gx + 10)) cy=$((gy + 40 - i % 6))
    dx=$((gx + 70 - i % 12)) dy=$((gy + 60))
    convert "$work/background.mpc" +antialias \
      -fill '#ff2020' -draw "rectangle $ax,$ay $((ax + 24)),$((ay + 16))" \
      -fill '#20ff20' -draw "circle $bx,$by $((bx + 10)),$by" \
      -fill '#2020ff' -draw "rectangle $cx,$cy $((cx + 12)),$((cy + 30))" \
      -fill '#ffff00' -draw "circle $dx,$dy $((dx + 6)),$dy" \
      "$work/frame-$(printf %03d "$i").png"
  done
  convert -delay 4 -loop 0 "$work"/frame-*.png -dither None -remap "$work/palette.png" \
    "$work/full.gif"
  gifsicle -O3 "$work/full.gif" -o "$file"
fi
echo "$file"
