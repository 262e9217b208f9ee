#!/usr/bin/env bash
# Peak resident memory of tilvex-cut cutting a 16000 x 12000 JPEG or PNG
# picture (band by band), measured with GNU time.
# Usage: bench/cut_memory_bench.sh [jpg|png] [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-jpg}"
build="${2:-$root/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A photo-like picture made row by row, so that making it needs little
# memory: a PPM turned into a JPEG by cjpeg, or a PNG written here.
python3 - "$kind" "$work/big" <<'PY'
import struct, sys, zlib
kind, stem = sys.argv[1], sys.argv[2]
w, h = 16000, 12000
base = bytes((x * 7 + (x >> 3)) & 0xFF for x in range(3 * w))
def rows():
    for y in range(h):
        shift = (y * 3) % (3 * w)
        yield base[shift:] + base[:shift]
if kind == "png":
    def chunk(f, name, data):
        f.write(struct.pack(">I", len(data)) + name + data)
        f.write(struct.pack(">I", zlib.crc32(name + data) & 0xFFFFFFFF))
    with open(stem + ".png", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        chunk(f, b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
        z = zlib.compressobj(6)
        for row in rows():
            data = z.compress(b"\x00" + row)
            if data:
                chunk(f, b"IDAT", data)
        chunk(f, b"IDAT", z.flush())
        chunk(f, b"IEND", b"")
else:
    with open(stem + ".ppm", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        for row in rows():
            f.write(row)
PY
if [ "$kind" = jpg ]; then
  command -v cjpeg >/dev/null || { echo "needs cjpeg (libjpeg-turbo-progs)"; exit 1; }
  cjpeg -quality 90 -outfile "$work/big.jpg" "$work/big.ppm"
  rm "$work/big.ppm"
fi
mkdir "$work/out"
/usr/bin/time -f "%M" -o "$work/rss" "$build/app/tilvex-cut" -q --no-bmp -o "$work/out" "$work/big.$kind"
kb=$(cat "$work/rss")
echo "$kind: tiles: $(ls "$work/out" | wc -l) files"
echo "peak resident memory: $((kb / 1024)) MB"
