#!/usr/bin/env bash
# Cutting animated GIFs into 40 x 32 animated tiles: tilvex-cut against one
# `gifsicle --crop` per tile, in the same run, with the total size of the
# tile GIFs each writes. Two sources: a 1000 x 175 GIF of 259 whole frames
# (bench/make_bench_gif.sh) and a 472 x 298 GIF of 380 frames optimised by
# `gifsicle -O3`, mostly small patches (bench/make_sprites_gif.sh). Then the
# cut of the first with twice the area and with twice the frames, to show
# how the time grows.
# Usage: bench/cut_gif_bench.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for tool in convert gifsicle; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh --bench)"; exit 1; }
done

base=$("$root/bench/make_bench_gif.sh" "$work")
sprites=$("$root/bench/make_sprites_gif.sh" "$work")
# Twice the area: every frame stretched to 1000 x 350; twice the frames: the
# animation twice over.
convert "$base" -coalesce -resize '1000x350!' -loop 0 "$work/area2.gif"
convert "$base" "$base" -loop 0 "$work/frames2.gif"

seconds() {  # wall-clock seconds of a command
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$start $end" | awk '{printf "%.3f", $2-$1}'
}

tilvex_cut() {  # tilvex-cut of a GIF into a fresh folder "out", best of five
  local best=999 t
  for _ in 1 2 3 4 5; do
    rm -rf "$work/out" && mkdir "$work/out"
    t=$(seconds "$build/app/tilvex-cut" -q -H 32 -W 40 -o "$work/out" "$1")
    best=$(echo "$best $t" | awk '{print ($2 < $1) ? $2 : $1}')
  done
  echo "$best"
}

crop_each_tile() {  # one gifsicle run per tile of a 40 x 32 grid, into "crop"
  local file=$1 width=$2 height=$3
  rm -rf "$work/crop" && mkdir -p "$work/crop"
  for ((y = 0; y < height; y += 32)); do
    for ((x = 0; x < width; x += 40)); do
      local w=$((width - x < 40 ? width - x : 40)) h=$((height - y < 32 ? height - y : 32))
      gifsicle --crop "$x,$y+${w}x$h" "$file" -o "$work/crop/$y-$x.gif"
    done
  done
}

gif_bytes() { cat "$1"/*.gif | wc -c; }

compare() {  # NAME FILE WIDTH HEIGHT
  local ours theirs our_size their_size
  ours=$(tilvex_cut "$2")
  our_size=$(gif_bytes "$work/out")
  theirs=$(seconds crop_each_tile "$2" "$3" "$4")
  their_size=$(gif_bytes "$work/crop")
  echo "$1: tilvex-cut ${ours}s, gifsicle per tile ${theirs}s," \
    "ratio (gifsicle / tilvex-cut) $(echo "$ours $theirs" | awk '{printf "%.1f", $2/$1}')"
  echo "  tile GIFs: tilvex-cut $our_size bytes, gifsicle $their_size bytes" \
    "($(echo "$our_size $their_size" | awk '{printf "%.2f", $1/$2}') x)"
  last_cut=$ours
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
compare "1000x175, 259 whole frames" "$base" 1000 175
base_time=$last_cut
compare "472x298, 380 frames optimised by gifsicle -O3" "$sprites" 472 298
area=$(tilvex_cut "$work/area2.gif")
frames=$(tilvex_cut "$work/frames2.gif")
echo "1000x175 with twice the area:   ${area}s ($(echo "$base_time $area" | awk '{printf "%.2f", $2/$1}') x)"
echo "1000x175 with twice the frames: ${frames}s ($(echo "$base_time $frames" | awk '{printf "%.2f", $2/$1}') x)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
