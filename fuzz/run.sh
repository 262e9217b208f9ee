#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, float-to-integer casts included (build-fuzz/),
# and runs one of them for a given time on one core.
#
#   fuzz/run.sh TARGET [SECONDS]     e.g. fuzz/run.sh fuzz_gif 600
#   fuzz/run.sh all [SECONDS]        every target in turn, SECONDS each
#
# Seeds come from the repository: the public test files (tests/corpus), the
# kept findings of earlier runs and fuzz/seeds/TARGET when it exists; new
# inputs go to build-fuzz/TARGET-corpus, findings to build-fuzz/findings.
# Turn every finding into a regression test before it is fixed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:?usage: fuzz/run.sh TARGET [SECONDS]}"
seconds="${2:-600}"
out="$root/build-fuzz"

"$root/scripts/install-deps.sh" --fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTILVEX_BUILD_FUZZ=ON -DTILVEX_SANITIZE=ON -DTILVEX_BUILD_GUI=OFF -DTILVEX_BUILD_TESTS=OFF \
  >/dev/null
if [ "$target" = all ]; then
  targets=(fuzz_bmp fuzz_jpeg fuzz_gif fuzz_gif_roundtrip fuzz_ico fuzz_ani fuzz_metafile fuzz_png
           fuzz_webp)
else
  targets=("$target")
fi
cmake --build "$out" -j "$(nproc)" --target "${targets[@]}"

mkdir -p "$out/findings"
failed=()
for t in "${targets[@]}"; do
  echo "== $t for ${seconds}s"
  mkdir -p "$out/$t-corpus"
  seeds=("$root/tests/corpus" "$root/samples")
  while IFS= read -r -d '' dir; do seeds+=("$dir"); done \
    < <(find "$root/tests" -type d -name fuzz_findings -print0)
  [ -d "$root/fuzz/seeds/$t" ] && seeds+=("$root/fuzz/seeds/$t")
  # A finding ends that target's run; the others still run.
  (cd "$out/findings" &&
    "$out/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 "$out/$t-corpus" "${seeds[@]}") || failed+=("$t")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "findings from: ${failed[*]} (in $out/findings)"
  exit 1
fi
echo "no findings"
