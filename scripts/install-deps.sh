#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need,
# when any of them is missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libjpeg62-turbo-dev qt6-base-dev
  libgtest-dev libgmock-dev
  libjpeg-turbo-progs libgif-dev libpng-dev libwebp-dev webp
  libfreetype-dev fonts-dejavu-core imagemagick
  xvfb xauth fonts-liberation2
  qt6-translations-l10n desktop-file-utils
  appstream man-db bash-completion
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(libbenchmark-dev imagemagick gifsicle libvips-tools)
fi
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
