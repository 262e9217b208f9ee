#!/usr/bin/env bash
# tilvex-cut against `vips dzsave` in the same run, on the two jobs users of
# tile servers and image splitters ask for most: a 16000 x 12000 JPEG into
# 256 x 256 JPEG tiles of quality 90, and a transparent 4000 x 3000 PNG
# into 256 x 256 PNG tiles. Each tool cuts each picture RUNS times, in turn;
# the best wall time and the largest peak memory of each are shown, with
# the ratios (vips / tilvex-cut: above 1, tilvex-cut is faster or smaller).
#
#   bench/cut_vips_bench.sh [BUILD_DIR [RUNS]]
#
# BUILD_DIR is a release build with the benchmarks (default build/, which
# needs -DTILVEX_BUILD_BENCH=ON); vips comes with scripts/install-deps.sh
# --bench. JPEG=path cuts that JPEG instead of the one made here;
# OLD=another tilvex-cut measures that build too (the PNG job only where it
# writes PNG tiles).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-3}"
command -v vips >/dev/null || { echo "needs vips (scripts/install-deps.sh --bench)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target tilvex-cut make_big_picture >/dev/null
cut="$build/app/tilvex-cut"

# measure NAME COMMAND...: the command's wall time and peak memory, kept in
# $work/NAME.times, its tiles removed afterwards.
measure() {
  local name="$1"
  shift
  if /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1; then
    tail -1 "$work/time" >>"$work/$name.times"
  else
    echo "$name: refused or failed (status $?)"
  fi
  rm -rf "$work/out" "$work/out_files" "$work/out.dzi"
}

# best NAME: the least wall time and the most memory of NAME's runs.
best() {
  sort -n "$work/$1.times" | head -1 | cut -d' ' -f1
}
most() {
  sort -k2 -n "$work/$1.times" | tail -1 | cut -d' ' -f2
}

# report JOB [TILVEX]: TILVEX's runs of JOB (tilvex by default) against vips.
report() {
  local job="$1" tilvex="${2:-tilvex}"
  local t_time v_time t_kb v_kb
  [ -f "$work/$tilvex-$job.times" ] || return 0
  t_time=$(best "$tilvex-$job") v_time=$(best "vips-$job")
  t_kb=$(most "$tilvex-$job") v_kb=$(most "vips-$job")
  printf '%-5s %-10s %6.2f s %8d KB   vips dzsave %6.2f s %8d KB   ' \
    "$job" "$tilvex" "$t_time" "$t_kb" "$v_time" "$v_kb"
  awk -v t="$t_time" -v v="$v_time" -v tk="$t_kb" -v vk="$v_kb" \
    'BEGIN { printf "time x%.2f, memory x%.2f\n", v / t, vk / tk }'
}

jpeg="${JPEG:-$work/picture.jpg}"
[ -n "${JPEG:-}" ] || "$build/bench/make_big_picture" 16000 12000 "$jpeg"
"$build/bench/make_big_picture" 4000 3000 "$work/picture.png" --alpha
echo "JPEG: $(stat -c %s "$jpeg") bytes; PNG: 4000 x 3000 RGBA, $(stat -c %s "$work/picture.png")" \
  "bytes; best of $runs runs"

for ((run = 0; run < runs; ++run)); do
  measure tilvex-jpeg "$cut" -q -H 256 -W 256 --no-bmp -o "$work/out" "$jpeg"
  if [ -n "${OLD:-}" ]; then
    measure old-jpeg "$OLD" -q -H 256 -W 256 --no-bmp -o "$work/out" "$jpeg"
    if "$OLD" --help | grep -q -- --png; then
      measure old-png "$OLD" -q -H 256 -W 256 --no-bmp --no-jpg --png -o "$work/out" \
        "$work/picture.png"
    fi
  fi
  measure vips-jpeg vips dzsave "$jpeg" "$work/out" --tile-size 256 --overlap 0 --depth one \
    --suffix '.jpg[Q=90]'
  measure tilvex-png "$cut" -q -H 256 -W 256 --no-bmp --no-jpg --png -o "$work/out" \
    "$work/picture.png"
  measure vips-png vips dzsave "$work/picture.png" "$work/out" --tile-size 256 --overlap 0 \
    --depth one --suffix .png
done
report jpeg
report jpeg old
report png
report png old
