#!/usr/bin/env bash
# Sets up a Debian 12 machine for zoltview: installs the Debian packages, configures and builds the
# tree, creates the Wine prefix and registers the driver in it. Run.sh and test.sh both call it.
#   BUILD_DIR   build tree (default: build)
#   WINEPREFIX  prefix for running the application (default: $BUILD_DIR/wineprefix-run)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}

packages=(
  wine64 wine64-tools libwine-dev xvfb x11-utils xauth imagemagick
  cmake ninja-build g++ clang libclang-rt-14-dev ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libopencv-dev libtiff-dev libjpeg-dev libfftw3-dev libcfitsio-dev libbz2-dev zlib1g-dev libssl-dev
  libgl1 libglx-mesa0 libgl1-mesa-dri fonts-wine enfuse ffmpeg
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  python3-astropy python3-tifffile
)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

[ "${ZV_SKIP_INSTALL:-0}" = 1 ] || install_packages
# ZV_INSTALL_ONLY=1: the packages alone (CI installs them before it starts its background build).
[ "${ZV_INSTALL_ONLY:-0}" = 1 ] && exit 0

export PATH=/usr/lib/wine:$PATH
start=$(date +%s)
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j"$(nproc)"
echo "setup: build took $(( $(date +%s) - start )) s"
