#!/usr/bin/env bash
# Installs the Debian 12 packages Quillon builds and tests with, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libwebp-dev libtiff-dev libheif-dev
  webp libtiff-tools libheif-examples
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins fonts-urw-base35
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libjpeg-turbo-progs ffmpeg xvfb xauth chromium parallel
  help2man lintian desktop-file-utils appstream file clang-format-14
)
# The player check runs on Node.js and npm: the machine's own when it has them (it wants Node.js
# 20 or later), Debian's otherwise.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The player check's npm packages (Ruffle's web build and playwright-core), at the versions its
# lock file pins; again only when they are missing or the lock file changed.
playback="$(dirname "$0")/../tests/playback"
installed="$playback/node_modules/.package-lock.json"
if [ ! -f "$installed" ] || [ "$playback/package-lock.json" -nt "$installed" ]; then
  echo "Installing the player check's npm packages"
  (cd "$playback" && npm ci --no-audit --no-fund --loglevel=error)
fi
