#!/usr/bin/env bash
# Cuts of animated GIFs whose cost could grow with the number of frames or
# their size, into 40 x 32 animated tiles: 400,000 one-colour frames of
# 40 x 32 (a 22 MB file) and 200,000 of 80 x 32; with LARGE=1 also two
# frames of 16384 x 16384 (209,920 tiles). Wall time, CPU time and peak
# resident memory of tilvex-cut, measured with GNU time; with OLD set to
# another tilvex-cut, of that one too, the two taking turns.
# Usage: bench/cut_frames_bench.sh [BUILD_DIR]   (OLD=path/to/tilvex-cut)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
[ -x "$build/bench/make_frames_gif" ] || { echo "needs $build/bench/make_frames_gif (-DTILVEX_BUILD_BENCH=ON)"; exit 1; }

"$build/bench/make_frames_gif" 40 32 400000 "$work/frames_40x32x400000.gif"
"$build/bench/make_frames_gif" 80 32 200000 "$work/frames_80x32x200000.gif"
gifs=("$work/frames_40x32x400000.gif" "$work/frames_80x32x200000.gif")
if [ -n "${LARGE:-}" ]; then
  "$build/bench/make_frames_gif" 16384 16384 2 "$work/frames_16384x16384x2.gif"
  gifs+=("$work/frames_16384x16384x2.gif")
fi
programs=("$build/app/tilvex-cut")
[ -n "${OLD:-}" ] && programs+=("$OLD")

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for gif in "${gifs[@]}"; do
  echo "$(basename "$gif"): $(stat -c %s "$gif") bytes"
  for program in "${programs[@]}"; do
    rm -rf "$work/out" && mkdir "$work/out"
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$program" -q -o "$work/out" "$gif"
    read -r wall user system kb < "$work/time"
    echo "  $program: ${wall}s, CPU $(echo "$user $system" | awk '{printf "%.2f", $1 + $2}')s," \
      "peak memory $((kb / 1024)) MB, $(ls "$work/out" | wc -l) files"
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
