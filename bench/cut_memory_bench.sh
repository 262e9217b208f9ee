#!/usr/bin/env bash
# Peak resident memory of tilvex-cut cutting a 16000 x 12000 JPEG (band by
# band), measured with GNU time.
# Usage: bench/cut_memory_bench.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
command -v cjpeg >/dev/null || { echo "needs cjpeg (libjpeg-turbo-progs)"; exit 1; }

# A photo-like picture made row by row, so that making it needs little memory.
python3 - "$work/big.ppm" <<'PY'
import sys, math
w, h = 16000, 12000
with open(sys.argv[1], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h))
    base = bytes((x * 7 + (x >> 3)) & 0xFF for x in range(3 * w))
    for y in range(h):
        shift = (y * 3) % (3 * w)
        f.write(base[shift:] + base[:shift])
PY
cjpeg -quality 90 -outfile "$work/big.jpg" "$work/big.ppm"
rm "$work/big.ppm"
mkdir "$work/out"
/usr/bin/time -f "%M" -o "$work/rss" "$build/app/tilvex-cut" -q --no-bmp -o "$work/out" "$work/big.jpg"
kb=$(cat "$work/rss")
echo "tiles: $(ls "$work/out" | wc -l) files"
echo "peak resident memory: $((kb / 1024)) MB"
