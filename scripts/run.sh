#!/usr/bin/env bash
# Installs what is missing, builds, and runs Tilvex: the desktop program when
# a display is available, otherwise the command-line cutter over the picture
# given (or the sample picture), printing where the mosaic page is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target tilvex-cut $( [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && echo tilvex )
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/app/tilvex ] && [ $# -eq 0 ]; then
  exec build/app/tilvex
fi
picture="${1:-$root/samples/sample.jpg}"
out="${2:-$root/out}"
mkdir -p "$out"
build/app/tilvex-cut -o "$out" "$picture"
echo "Mosaic page: $out/view_jpg.htm"
