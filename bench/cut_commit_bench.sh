#!/usr/bin/env bash
# What a cut's transaction costs: tilvex-cut against another build of it
# (OLD), turn about in the same run, on a 4000 x 3000 JPEG and a 16000 x
# 12000 JPEG into 40 x 32 JPEG tiles, each into a folder that does not exist
# yet (made whole and renamed into place) and into one that holds the same
# cut already (every file replaced, the old ones moved aside first). Prints
# the median wall-clock and CPU time and the peak memory of each, and the
# ratios.
# Usage: OLD=path/to/old/tilvex-cut bench/cut_commit_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-5}"
new="$build/app/tilvex-cut"
old="${OLD:?set OLD to the tilvex-cut to compare with}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
command -v convert >/dev/null || { echo "needs ImageMagick (scripts/install-deps.sh --bench)"; exit 1; }

convert -size 4000x3000 -seed 42 plasma:fractal -quality 90 "$work/4000.jpg"
# A photo-like 16000 x 12000 picture, made row by row by cjpeg.
python3 - "$work/16000.ppm" <<'PY'
import sys
w, h = 16000, 12000
base = bytes((x * 7 + (x >> 3)) & 0xFF for x in range(3 * w))
with open(sys.argv[1], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h))
    for y in range(h):
        shift = (y * 3) % (3 * w)
        f.write(base[shift:] + base[:shift])
PY
cjpeg -quality 90 "$work/16000.ppm" > "$work/16000.jpg"
rm "$work/16000.ppm"

# One run: wall seconds, CPU seconds, peak KiB. "new" removes the folder
# first (the removal is not timed); "again" cuts over the previous cut.
run() {
  local program=$1 picture=$2 folder=$3 mode=$4
  if [ "$mode" = new ]; then rm -rf "$folder"; fi
  /usr/bin/time -f "%e %U %S %M" -o "$work/t" "$program" -q --no-bmp -o "$folder" "$picture"
  awk '{printf "%s %.3f %s\n", $1, $2 + $3, $4}' "$work/t"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

for picture in 4000 16000; do
  for mode in new again; do
    : > "$work/new.txt"
    : > "$work/old.txt"
    # A first cut of each, so that "again" finds the folder full.
    run "$new" "$work/$picture.jpg" "$work/out-new" new >/dev/null
    run "$old" "$work/$picture.jpg" "$work/out-old" new >/dev/null
    for _ in $(seq "$runs"); do
      run "$new" "$work/$picture.jpg" "$work/out-new" "$mode" >> "$work/new.txt"
      run "$old" "$work/$picture.jpg" "$work/out-old" "$mode" >> "$work/old.txt"
    done
    for who in new old; do
      wall=$(awk '{print $1}' "$work/$who.txt" | median)
      cpu=$(awk '{print $2}' "$work/$who.txt" | median)
      peak=$(awk '{print $3}' "$work/$who.txt" | median)
      eval "${who}_wall=$wall ${who}_cpu=$cpu ${who}_peak=$peak"
    done
    printf '%s x, folder %s: this wall %ss CPU %ss peak %d MB; old wall %ss CPU %ss peak %d MB;' \
      "$picture" "$mode" "$new_wall" "$new_cpu" $((new_peak / 1024)) \
      "$old_wall" "$old_cpu" $((old_peak / 1024))
    echo " ratios wall $(echo "$new_wall $old_wall" | awk '{printf "%.2f", $1/$2}')," \
      "CPU $(echo "$new_cpu $old_cpu" | awk '{printf "%.2f", $1/$2}')"
  done
done
