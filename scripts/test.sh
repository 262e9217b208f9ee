#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a
# release build, whose Debian package is then checked, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the core's and
# tilvex-cut's tests once more under ThreadSanitizer (the cut runs on a pool
# of threads; the window's tests are left out, Qt's threads not being ours).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Debian package"
# Installing it for real (and removing it) is for a throw-away machine: CI.
deb=$(scripts/package.sh)
scripts/check-package.sh ${TILVEX_INSTALL_PACKAGE:+--install} "$deb"

if [ "${TILVEX_SKIP_SANITIZERS:-}" != "1" ]; then
  echo "== sanitizer build"
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILVEX_SANITIZE=ON
  cmake --build build-sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
fi

if [ "${TILVEX_SKIP_SANITIZERS:-}" != "1" ]; then
  echo "== thread sanitizer build"
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILVEX_SANITIZE=thread \
    -DTILVEX_BUILD_GUI=OFF
  cmake --build build-tsan -j "$jobs"
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs"
fi
