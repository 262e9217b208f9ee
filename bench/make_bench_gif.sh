#!/usr/bin/env bash
# Makes the animated GIF of the decoding benchmark with ImageMagick: 259 full
# frames of 1000 x 175 cut from one large plasma picture, so that every frame
# differs and gets its own 256-colour table (ImageMagick puts the first
# frame's table in the global slot; the benchmark moves it into the frame).
#
#   bench/make_bench_gif.sh [FOLDER]   prints the path of the file it made
set -euo pipefail
folder="${1:-$(mktemp -d)}"
mkdir -p "$folder"
file="$folder/banner_1000x175x259.gif"
if [ ! -s "$file" ]; then
  # 7 x 37 tiles of one picture (ImageMagick limits a side to 16000 pixels).
  convert -seed 7 -size 7000x$((175 * 37)) plasma:fractal -crop 1000x175 +repage \
    -set delay 4 -loop 0 "$file"
fi
echo "$file"
