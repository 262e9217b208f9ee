#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and AddressSanitizer over
# the core sources, and runs one of them for a given time on one core.
#
#   fuzz/run.sh TARGET [SECONDS]     e.g. fuzz/run.sh gif_fuzzer 600
#
# Seeds come from the public corpus (../shared/corpus beside the checkout);
# new inputs go to build/fuzz/TARGET-corpus, findings to build/fuzz/findings.
# Turn every finding into a regression test before it is fixed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:?usage: fuzz/run.sh TARGET [SECONDS]}"
seconds="${2:-600}"
out="$root/build/fuzz"
mkdir -p "$out/findings" "$out/$target-corpus"

"$root/scripts/install-deps.sh" --fuzz
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -I"$root")
# A header newer than the last build rebuilds every object.
newest_header="$(ls -t "$root"/picture/*.h "$root"/gif/*.h | head -1)"
objects=()
for source in "$root"/picture/*.cc "$root"/gif/*.cc; do
  object="$out/obj/${source#"$root"/}.o"
  mkdir -p "$(dirname "$object")"
  if [ ! -f "$object" ] || [ "$source" -nt "$object" ] || [ "$newest_header" -nt "$object" ]; then
    clang++ "${flags[@]}" -c "$source" -o "$object"
  fi
  objects+=("$object")
done
clang++ "${flags[@]}" -fsanitize=fuzzer "$root/fuzz/$target.cc" "${objects[@]}" -ljpeg \
  -o "$out/$target"

seeds="$root/../shared/corpus"
cd "$out/findings"
"$out/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  "$out/$target-corpus" "$seeds"
