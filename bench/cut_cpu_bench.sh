#!/usr/bin/env bash
# A 4000 x 3000 JPEG cut into 40 x 32 tiles: tilvex-cut's wall-clock and CPU
# time, its peak thread count and the time a stop request takes, against
# the floor of what the cut must cost (bench/cut_cost_floor.cc: libjpeg
# decoding and encoding the whole picture once, then writing as many files
# of the same sizes, on one thread), all in the same run. With OLD set to
# another tilvex-cut, that one is timed too, turn about with this one.
# Usage: bench/cut_cpu_bench.sh [BUILD_DIR]   (OLD=path/to/tilvex-cut)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cut="$build/app/tilvex-cut"
floor="$build/bench/cut_cost_floor"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
command -v convert >/dev/null || { echo "needs ImageMagick (scripts/install-deps.sh --bench)"; exit 1; }
convert -size 4000x3000 -seed 42 plasma:fractal -quality 90 "$work/big.jpg"

# Wall-clock and CPU seconds of one cut into a folder that does not exist
# yet: the cut makes it.
measure() {
  rm -rf "$work/out"
  /usr/bin/time -f "%e %U %S" -o "$work/t" "$@" -q --no-bmp -o "$work/out" "$work/big.jpg"
  awk '{printf "%s %.3f\n", $1, $2 + $3}' "$work/t"
}

best_of() {  # best wall-clock and best CPU over five runs of each program, taken in turn
  local programs=("$@") n=${#programs[@]}
  declare -A wall cpu
  for _ in 1 2 3 4 5; do
    for p in "${programs[@]}"; do
      read -r w c < <(measure "$p")
      wall[$p]=$(echo "$w ${wall[$p]:-9999}" | awk '{print ($1<$2)?$1:$2}')
      cpu[$p]=$(echo "$c ${cpu[$p]:-9999}" | awk '{print ($1<$2)?$1:$2}')
    done
  done
  for p in "${programs[@]}"; do echo "$p ${wall[$p]} ${cpu[$p]}"; done
}

programs=("$cut")
[ -n "${OLD:-}" ] && programs+=("$OLD")
best_of "${programs[@]}" > "$work/results"
read -r _ wall cpu < <(grep "^$cut " "$work/results")

measure "$cut" >/dev/null
mkdir "$work/scratch"
floor_cpu=999
for _ in 1 2 3; do
  rm -rf "$work/scratch"/* 
  f=$("$floor" "$work/big.jpg" "$work/out" "$work/scratch")
  floor_cpu=$(echo "$f $floor_cpu" | awk '{print ($1<$2)?$1:$2}')
done

# The most threads the process had at once.
rm -rf "$work/out" && mkdir "$work/out"
"$cut" -q --no-bmp -o "$work/out" "$work/big.jpg" & pid=$!
threads=0
while kill -0 "$pid" 2>/dev/null; do
  n=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  [ "${n:-0}" -gt "$threads" ] && threads=$n
  sleep 0.005
done
wait "$pid" || true

# From SIGINT to the end of the process, with the cut under way.
rm -rf "$work/out" && mkdir "$work/out"
"$cut" -q -o "$work/out" "$work/big.jpg" & pid=$!
# Half way through, once its staging folder holds tiles.
until [ "$(find "$work/out" -name '*.jpg' 2>/dev/null | head -3000 | wc -l)" -ge 3000 ]; do sleep 0.01; done
start=$(date +%s.%N)
kill -INT "$pid"
wait "$pid" || true
stop_ms=$(echo "$start $(date +%s.%N)" | awk '{printf "%.0f", ($2 - $1) * 1000}')

echo "tilvex-cut: wall ${wall}s, CPU ${cpu}s; floor CPU ${floor_cpu}s"
echo "CPU ratio (tilvex-cut / floor): $(echo "$cpu $floor_cpu" | awk '{printf "%.2f", $1/$2}')"
if [ -n "${OLD:-}" ]; then
  read -r _ old_wall old_cpu < <(grep "^$OLD " "$work/results")
  echo "old tilvex-cut: wall ${old_wall}s, CPU ${old_cpu}s"
  echo "wall ratio (this / old): $(echo "$wall $old_wall" | awk '{printf "%.3f", $1/$2}')"
fi
echo "peak threads: $threads"
echo "stop after SIGINT: ${stop_ms} ms; left in the folder: $(ls -A "$work/out" | wc -l) entries"
