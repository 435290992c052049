#!/usr/bin/env bash
# Renders the README's pictures of the sample data set (run scripts/run.sh first).
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${PRAMO_CLI:-build/release/pramo-cli}
out=docs/images
mkdir -p "$out"
view=(--rotate y:-35 --rotate x:20 --light-rotate y:-30 --light-rotate x:-25 --sampling 0.5 --quiet)
masks=(--mask sample/skull.mask --mask sample/brain.mask --mask sample/lesion.mask)

"$cli" render sample/head.dat -o "$out/render-normal.png" "${view[@]}" \
  --pipeline 0=TF_PHONG_DVR,tf=examples/head.xml,ambient=0.9,diffuse=0.4,specular=0.2

"$cli" render sample/head.dat -o "$out/render-two-level.png" "${view[@]}" "${masks[@]}" --mode two-level \
  --pipeline 0=TF_PHONG_DVR,tf=examples/skin.xml,ambient=0.9,diffuse=0.4,specular=0.2 \
  --pipeline 1=TF_CONTOUR_DVR,tf=examples/glass.xml,contour-ktf=0.3 \
  --pipeline 2=TF_TONE_DVR,tf=examples/brain.xml \
  --pipeline 3=TF_PHONG_DVR,tf=examples/lesion.xml

"$cli" render sample/head.dat -o "$out/render-importance.png" "${view[@]}" "${masks[@]}" --mode importance \
  --importance 3=10 --importance 1=2 --importance 2=1 --slope 2 \
  --pipeline 0=TF_PHONG_DVR,tf=examples/head.xml,ambient=0.9,diffuse=0.4,specular=0.2 \
  --pipeline 1=TF_PHONG_DVR,tf=examples/bone.xml,ambient=0.8,diffuse=0.5,specular=0.2 \
  --pipeline 2=TF_PHONG_DVR,tf=examples/brain.xml,ambient=0.8,diffuse=0.5,specular=0.3 \
  --pipeline 3=TF_PHONG_DVR,tf=examples/lesion.xml
echo "Wrote $out/render-normal.png, $out/render-two-level.png and $out/render-importance.png"

# The same three with the hardware renderer (OpenGL 3.3 core, headless: here Mesa's llvmpipe), and
# how far each lies from the software picture (ImageMagick's compare).
hardware() { # MODE ARGS...
  local mode=$1; shift
  "$cli" render sample/head.dat -o "$out/render-$mode-hardware.png" "${view[@]}" --renderer hardware "$@"
  if command -v compare > /dev/null; then
    local a=$out/render-$mode.png b=$out/render-$mode-hardware.png
    echo "$mode: PSNR $(compare -metric PSNR "$a" "$b" null: 2>&1) dB, largest channel difference" \
      "$(compare -metric PAE "$a" "$b" null: 2>&1 | sed 's/.*(\(.*\))/\1/' | awk '{ printf "%d", $1 * 255 + 0.5 }')"
  fi
}
hardware normal --pipeline 0=TF_PHONG_DVR,tf=examples/head.xml,ambient=0.9,diffuse=0.4,specular=0.2
hardware two-level "${masks[@]}" --mode two-level \
  --pipeline 0=TF_PHONG_DVR,tf=examples/skin.xml,ambient=0.9,diffuse=0.4,specular=0.2 \
  --pipeline 1=TF_CONTOUR_DVR,tf=examples/glass.xml,contour-ktf=0.3 \
  --pipeline 2=TF_TONE_DVR,tf=examples/brain.xml \
  --pipeline 3=TF_PHONG_DVR,tf=examples/lesion.xml
hardware importance "${masks[@]}" --mode importance \
  --importance 3=10 --importance 1=2 --importance 2=1 --slope 2 \
  --pipeline 0=TF_PHONG_DVR,tf=examples/head.xml,ambient=0.9,diffuse=0.4,specular=0.2 \
  --pipeline 1=TF_PHONG_DVR,tf=examples/bone.xml,ambient=0.8,diffuse=0.5,specular=0.2 \
  --pipeline 2=TF_PHONG_DVR,tf=examples/brain.xml,ambient=0.8,diffuse=0.5,specular=0.3 \
  --pipeline 3=TF_PHONG_DVR,tf=examples/lesion.xml
echo "Wrote $out/render-normal-hardware.png, $out/render-two-level-hardware.png and $out/render-importance-hardware.png"

# A turn about the vertical axis with pramo-cli animate: 36 frames of 10 degrees, two-level as
# above, assembled into one GIF (needs ImageMagick's convert: apt-get install imagemagick).
frames=out/animation
mkdir -p "$frames"
"$cli" animate sample/head.dat --output-dir "$frames" --overwrite --mode two-level "${masks[@]}" \
  --rotate x:20 --light-rotate y:-30 --light-rotate x:-25 --sampling 0.5 --resolution 256 --canvas 256 \
  --pipeline 0=TF_PHONG_DVR,tf=examples/skin.xml,ambient=0.9,diffuse=0.4,specular=0.2 \
  --pipeline 1=TF_CONTOUR_DVR,tf=examples/glass.xml,contour-ktf=0.3 \
  --pipeline 2=TF_TONE_DVR,tf=examples/brain.xml \
  --pipeline 3=TF_PHONG_DVR,tf=examples/lesion.xml \
  --axis y --angle 10 --scope 360 --fps 1 --quiet
convert -delay 10 -loop 0 $(for i in $(seq 1 36); do echo "$frames/$i.tiff"; done) -layers Optimize \
  "$out/animation.gif"
echo "Wrote $out/animation.gif from $frames/1.tiff ... $frames/36.tiff"
