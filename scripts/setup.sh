#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Pramo need. Idempotent.
set -euo pipefail
packages=(
  build-essential cmake ninja-build g++ clang clang-format libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev libtbb-dev libgif-dev libhwy-dev
  qt6-base-dev qt6-base-private-dev libqt6opengl6-dev libegl-dev qt6-image-formats-plugins libqt6svg6 libgl-dev libglu1-mesa-dev
  xvfb xauth libgl1-mesa-dri
  libinsighttoolkit5-dev mricron-data
  openmpi-bin libopenmpi-dev
  help2man desktop-file-utils shared-mime-info
  pybind11-dev python3-dev python3-numpy python3-pytest python3-nibabel
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
