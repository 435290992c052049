#!/bin/sh
# One command for the hardware renderer's figures: on ch2 (Debian's mricron-data, converted by
# `pramo-cli import`) at 512², Pramo's hardware renderer on Mesa's llvmpipe (headless EGL), VTK's
# vtkGPUVolumeRayCastMapper on the same driver (GLX under Xvfb), and Pramo's software caster, with
# the same sample distance, transfer-function shape, shading and a view turning 0.5 degree per
# frame. Every line quotes the load average before its frames. Not part of CI: it needs
#   apt-get install -y python3-vtk9 python3-numpy mricron-data xvfb xauth libgl1-mesa-dri
#
#   bench/compare_gpu_peer.sh [BUILD_DIR] [FRAMES] [SAMPLING]
# LP_NUM_THREADS (llvmpipe's threads, every core by default) applies to both OpenGL programs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/release}
frames=${2:-24}
sampling=${3:-0.5}
scan=/usr/share/mricron/templates/ch2.nii.gz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/pramo-cli" import "$scan" -o "$work/ch2" --quiet > /dev/null
volume=$(ls "$work"/ch2/*.dat)
echo "machine: $(nproc) cores, $(uptime)"
for tf in quiet ramp; do
  "$build/bench/bench_gpu" "$volume" --resolution 512 --frames "$frames" --sampling "$sampling" --tf "$tf" 2>/dev/null
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" /usr/bin/python3 "$here/vtk_gpu_peer.py" "$volume" \
    --resolution 512 --frames "$frames" --sampling "$sampling" --tf "$tf" 2>/dev/null | grep '^RESULT'
done
