#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the GUI checks need; does nothing when all are there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config
  juce-modules-source-data libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
  libxcursor-dev libpng-dev libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev libfftw3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-open-sans fonts-font-awesome xvfb x11-apps imagemagick xauth
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
