#!/usr/bin/env bash
# Installs what is missing, builds, and runs Tilvex: the desktop program when
# a display is available and no picture is given, otherwise the command-line
# cutter over PICTURE (by default the sample picture) into FOLDER (by default
# out/ of the repository), printing the mosaic page the cut names.
# Usage: scripts/run.sh [PICTURE [FOLDER]]
# With TILVEX_CUT=path/to/tilvex-cut it cuts with that program and installs
# and builds nothing.
set -euo pipefail
if [ $# -gt 2 ]; then
  echo "Usage: scripts/run.sh [PICTURE [FOLDER]]" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
# The names are the caller's, relative to the caller's folder.
picture="${1:-$root/samples/sample.jpg}"
[[ $picture == /* ]] || picture="$PWD/$picture"
out="${2:-$root/out}"
[[ $out == /* ]] || out="$PWD/$out"

cut="${TILVEX_CUT:-}"
if [ -z "$cut" ]; then
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  targets=(tilvex-cut)
  display="${DISPLAY:-}${WAYLAND_DISPLAY:-}"
  [ -z "$display" ] || targets+=(tilvex)
  cmake --build "$root/build" -j "$(nproc)" --target "${targets[@]}"
  if [ -n "$display" ] && [ $# -eq 0 ]; then
    exec "$root/build/app/tilvex"
  fi
  cut="$root/build/app/tilvex-cut"
fi
# tilvex-cut makes the folder (and removes it again if the cut fails) and
# prints the page that shows the tiles it wrote: view_gif.htm for animated
# tiles, else view_jpg.htm.
page=$("$cut" -o "$out" "$picture")
echo "Mosaic page: $page"
