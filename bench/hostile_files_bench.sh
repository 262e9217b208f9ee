#!/usr/bin/env bash
# Time and peak memory of tilvex-cut opening and drawing each hostile file
# of the tests (tests/picture/hostile_files.cc: the smallest file that
# showed each fault), the file-level cases (a pipe, a device, an 8 GiB
# sparse file), and, when a fuzz build is given, every file of the fuzz
# corpora and kept findings. Prints the largest of each.
#
#   bench/hostile_files_bench.sh [BUILD_DIR [FUZZ_BUILD_DIR]]
#
# BUILD_DIR is a release build with the tests (default build/); the fuzz
# corpora are FUZZ_BUILD_DIR/TARGET-corpus (fuzz/run.sh makes them). No
# other tool reads enhanced metafiles here, so no peer runs beside it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
fuzz="${2:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target tilvex-cut write_hostile_files >/dev/null
cut="$build/app/tilvex-cut"

# One line per file: seconds, peak kilobytes, exit status, name. A file
# that takes more than 120 s is stopped and counts as 120 s.
measure() {
  local file="$1" name="$2"
  rm -rf "$work/out" && mkdir "$work/out"
  local status=0
  /usr/bin/time -f "%e %M" -o "$work/time" timeout 120 \
    "$cut" -q --no-bmp --no-jpg --no-gif -o "$work/out" "$file" >/dev/null 2>&1 || status=$?
  read -r seconds kb < <(tail -1 "$work/time") || { seconds=120; kb=0; }
  printf '%8s s %9s KB  status %3s  %s\n' "$seconds" "$kb" "$status" "$name" | tee -a "$work/all"
}

echo "== the hostile files of the tests"
"$build/tests/picture/write_hostile_files" "$work/files"
for f in "$work/files"/*; do measure "$f" "$(basename "$f")"; done

echo "== files that are not pictures"
mkfifo "$work/pipe.jpg"
ln -s /dev/zero "$work/zero.bmp"
printf '\xff\xd8\xff\xe0' >"$work/sparse.jpg" && truncate -s 8G "$work/sparse.jpg"
for f in pipe.jpg zero.bmp sparse.jpg; do measure "$work/$f" "$f"; done

if [ -n "$fuzz" ]; then
  echo "== fuzz corpora and findings"
  declare -A extension=([fuzz_bmp]=bmp [fuzz_jpeg]=jpg [fuzz_gif]=gif [fuzz_gif_roundtrip]=gif
                        [fuzz_ico]=ico [fuzz_ani]=ani [fuzz_metafile]=wmf)
  for target in "${!extension[@]}"; do
    dir="$fuzz/$target-corpus"
    [ -d "$dir" ] || continue
    : >"$work/corpus"
    for f in "$dir"/*; do
      cp "$f" "$work/input.${extension[$target]}"
      measure "$work/input.${extension[$target]}" "$target/$(basename "$f")" >>"$work/corpus"
    done
    echo "$target: $(wc -l <"$work/corpus") files; the slowest and the largest:"
    sort -rn "$work/corpus" | sed -n '1,3p'
    sort -k3 -rn "$work/corpus" | sed -n '1p'
  done
fi

echo "== largest"
echo "time:   $(sort -rn "$work/all" | sed -n '1p')"
echo "memory: $(sort -k3 -rn "$work/all" | sed -n '1p')"
