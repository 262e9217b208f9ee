#!/usr/bin/env bash
# Cutting an animated GIF of 1000 x 175 pixels and 259 frames into 40 x 32
# animated tiles: tilvex-cut against one `gifsicle --crop` per tile, in the
# same run; then the same cut of a picture of twice the area and of one with
# twice the frames, to show how the time grows.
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

cut() {  # tilvex-cut of a GIF into a fresh folder, best of two
  local a b
  rm -rf "$work/out" && mkdir "$work/out"
  a=$(seconds "$build/app/tilvex-cut" -q -H 32 -W 40 -o "$work/out" "$1")
  rm -rf "$work/out" && mkdir "$work/out"
  b=$(seconds "$build/app/tilvex-cut" -q -H 32 -W 40 -o "$work/out" "$1")
  echo "$a $b" | awk '{print ($1<$2)?$1:$2}'
}

crop_each_tile() {  # one gifsicle run per tile of a 40 x 32 grid
  local file=$1 width=$2 height=$3
  mkdir -p "$work/crop"
  for ((y = 0; y < height; y += 32)); do
    for ((x = 0; x < width; x += 40)); do
      local w=$((width - x < 40 ? width - x : 40)) h=$((height - y < 32 ? height - y : 32))
      gifsicle --crop "$x,$y+${w}x$h" "$file" -o "$work/crop/$y-$x.gif"
    done
  done
}

ours=$(cut "$base")
theirs=$(seconds crop_each_tile "$base" 1000 175)
area=$(cut "$work/area2.gif")
frames=$(cut "$work/frames2.gif")
echo "1000x175, 259 frames: tilvex-cut ${ours}s, gifsicle per tile ${theirs}s"
echo "ratio (gifsicle / tilvex-cut): $(echo "$ours $theirs" | awk '{printf "%.1f", $2/$1}')"
echo "twice the area:   ${area}s ($(echo "$ours $area" | awk '{printf "%.2f", $2/$1}') x)"
echo "twice the frames: ${frames}s ($(echo "$ours $frames" | awk '{printf "%.2f", $2/$1}') x)"
