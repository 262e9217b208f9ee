#!/usr/bin/env bash
# Builds the release build and the Debian package of it, and prints the
# package's full path (build/tilvex_VERSION_ARCH.deb).
set -euo pipefail
# Only the path goes to standard output; what the steps print goes to errors.
exec 3>&1 1>&2
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target package_contents
(cd build && cpack -G DEB)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
echo "$PWD/build/tilvex_${version}_$(dpkg --print-architecture).deb" >&3
