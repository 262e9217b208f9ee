#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need,
# when any of them is missing.
# A freshly booted machine runs its own apt jobs for a while: while another
# apt or dpkg holds the package lock, this waits for it, up to 10 minutes.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libjpeg62-turbo-dev qt6-base-dev
  libgtest-dev libgmock-dev
  libjpeg-turbo-progs libgif-dev libpng-dev libwebp-dev webp
  libfreetype-dev fonts-dejavu-core imagemagick
  xvfb xauth fonts-liberation2
  qt6-translations-l10n desktop-file-utils
  appstream man-db bash-completion lintian
  chromium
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
[ ${#missing[@]} -gt 0 ] || exit 0

lock_wait=600
apt_get=(env LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$lock_wait")
[ "$(id -u)" -eq 0 ] || apt_get=(sudo "${apt_get[@]}")
echo "Installing: ${missing[*]}"
echo "Waiting up to $((lock_wait / 60)) minutes whenever another apt or dpkg holds the package lock"
# apt-get install waits for the dpkg lock itself; apt-get update does not
# wait for the lock of the package lists (held by the machine's own daily
# update), so it is tried again until the same time has passed.
deadline=$((SECONDS + lock_wait))
while ! errors=$("${apt_get[@]}" update -qq 2>&1 >/dev/null); do
  if [[ $errors != *"Could not get lock"* ]] || [ $SECONDS -ge $deadline ]; then
    printf '%s\n' "$errors" >&2
    exit 1
  fi
  sleep 5
done
[ -z "$errors" ] || printf '%s\n' "$errors" >&2
"${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
