#!/usr/bin/env bash
# A batch of many small pictures in one call: tilvex-cut's CPU and
# wall-clock time for N small PNGs (default 2000) cut into OUT/<name>/, and
# for half as many, so that the growth shows (linear: twice the pictures,
# twice the time). With OLD set to another tilvex-cut, that one runs too.
# Usage: bench/cut_batch_bench.sh [BUILD_DIR] [N]   (OLD=path/to/tilvex-cut)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
count="${2:-2000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
command -v convert >/dev/null || { echo "needs ImageMagick (scripts/install-deps.sh --bench)"; exit 1; }

mkdir "$work/pictures"
convert -size 80x64 -seed 7 plasma:fractal "PNG24:$work/pictures/p0.png"
for i in $(seq 1 $((count - 1))); do cp "$work/pictures/p0.png" "$work/pictures/p$i.png"; done

# CPU and wall seconds of one batch call over the first `n` pictures.
batch() {
  local program=$1 n=$2
  rm -rf "$work/out"
  local pictures=()
  for i in $(seq 0 $((n - 1))); do pictures+=("$work/pictures/p$i.png"); done
  /usr/bin/time -f "%e %U %S" -o "$work/t" "$program" -q -o "$work/out" "${pictures[@]}"
  awk '{printf "CPU %.2fs, wall %.2fs", $2 + $3, $1}' "$work/t"
}

programs=("$build/app/tilvex-cut")
[ -n "${OLD:-}" ] && programs+=("$OLD")
for program in "${programs[@]}"; do
  half=$(batch "$program" $((count / 2)))
  whole=$(batch "$program" "$count")
  echo "$program: $((count / 2)) pictures: $half; $count pictures: $whole"
done
