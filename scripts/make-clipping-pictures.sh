#!/usr/bin/env bash
# Renders the README's pictures of clipping on a real MRI (mricron-data's ch2 template): the head
# cut open along the mid-sagittal plane with regions of its atlas (aal) kept whole, and a crop box
# around the hippocampi. Needs pramo-cli built (scripts/run.sh) and mricron-data (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${PRAMO_CLI:-build/release/pramo-cli}
templates=/usr/share/mricron/templates
out=docs/images
mkdir -p "$out"
turn=(--rotate y:-35 --rotate x:20 --light-rotate y:-30 --light-rotate x:-25 --sampling 0.5 --quiet)
skin=(--pipeline 0=TF_PHONG_DVR,tf=preset:mr-t1-skin,ambient=0.8,diffuse=0.5,specular=0.2)
red=(--pipeline 1=TF_PHONG_DVR,tf=examples/atlas-red.xml --pipeline 2=TF_PHONG_DVR,tf=examples/atlas-red.xml)

# The imported grid runs x towards the patient's left over 181 voxels: the mid-sagittal plane is
# x = 90, and --clip -1,0,0,-90 keeps x <= 90. Hippocampi (1, 2), thalami (3, 4) and caudate
# nuclei (5, 6) stay whole where the cut removes the tissue around them.
"$cli" render "$templates/ch2.nii.gz" --label-map "$templates/aal.nii.gz" --pick 37,38,77,78,71,72 \
  -o "$out/clip-sagittal.png" "${turn[@]}" --zoom -3 --mode two-level "${skin[@]}" "${red[@]}" \
  --pipeline 3=TF_PHONG_DVR,tf=examples/atlas-blue.xml --pipeline 4=TF_PHONG_DVR,tf=examples/atlas-blue.xml \
  --pipeline 5=TF_PHONG_DVR,tf=examples/atlas-green.xml --pipeline 6=TF_PHONG_DVR,tf=examples/atlas-green.xml \
  --clip -1,0,0,-90 --clip-keep 1 --clip-keep 2 --clip-keep 3 --clip-keep 4 --clip-keep 5 --clip-keep 6

# The hippocampi lie within x 48..129, y 97..136, z 91..132: a box a few voxels larger, and
# importance-driven casting cuts them free inside it.
"$cli" render "$templates/ch2.nii.gz" --label-map "$templates/aal.nii.gz" --pick 37,38 \
  -o "$out/clip-crop.png" "${turn[@]}" --zoom 2 --mode importance --importance 1=10 --importance 2=10 \
  --slope 2 "${skin[@]}" "${red[@]}" --crop 40:138,88:145,82:141
echo "Wrote $out/clip-*.png"
