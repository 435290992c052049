#!/usr/bin/env bash
# Renders the README's pictures of imported data: a real MRI (mricron-data's ch2 template) with
# regions of its atlas (aal) in two-level and importance-driven mode, and one picture per
# transfer-function preset. Needs pramo-cli built (scripts/run.sh) and mricron-data
# (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${PRAMO_CLI:-build/release/pramo-cli}
templates=/usr/share/mricron/templates
out=docs/images
mkdir -p "$out"
turn=(--rotate y:-35 --rotate x:20 --light-rotate y:-30 --light-rotate x:-25 --sampling 0.5 --quiet)
# The templates' grids have room around the head: three steps out show all of it.
view=("${turn[@]}" --zoom -3)
# Hippocampi (objects 1, 2), thalami (3, 4) and caudate nuclei (5, 6) of the atlas.
atlas=(--label-map "$templates/aal.nii.gz" --pick 37,38,77,78,71,72)
regions=(--pipeline 1=TF_PHONG_DVR,tf=examples/atlas-red.xml --pipeline 2=TF_PHONG_DVR,tf=examples/atlas-red.xml
  --pipeline 3=TF_PHONG_DVR,tf=examples/atlas-blue.xml --pipeline 4=TF_PHONG_DVR,tf=examples/atlas-blue.xml
  --pipeline 5=TF_PHONG_DVR,tf=examples/atlas-green.xml --pipeline 6=TF_PHONG_DVR,tf=examples/atlas-green.xml)

"$cli" render "$templates/ch2.nii.gz" "${atlas[@]}" -o "$out/import-two-level.png" "${view[@]}" --mode two-level \
  --pipeline 0=TF_CONTOUR_DVR,tf=examples/atlas-head.xml,contour-ktf=0.3 "${regions[@]}"

"$cli" render "$templates/ch2.nii.gz" "${atlas[@]}" -o "$out/import-importance.png" "${view[@]}" --mode importance \
  --importance 1=10 --importance 2=10 --importance 3=8 --importance 4=8 --importance 5=6 --importance 6=6 --slope 2 \
  --pipeline 0=TF_PHONG_DVR,tf=preset:mr-t1-skin,ambient=0.8,diffuse=0.5,specular=0.2 "${regions[@]}"

# The presets: the MR ones on the T1 templates, the CT ones on the sample head phantom, whose
# densities lie on the CT scale (Hounsfield units + 1024), as no CT scan comes with Debian.
phantom=build/pictures/phantom
[ -f "$phantom/head.dat" ] || "$cli" phantom "$phantom" --size 192 >/dev/null
small=(--resolution 256 --canvas 256 --quiet)
"$cli" render "$templates/ch2.nii.gz" -o "$out/preset-mr-t1-skin.png" "${small[@]}" "${view[@]}" \
  --pipeline 0=TF_PHONG_DVR,tf=preset:mr-t1-skin
"$cli" render "$templates/ch2bet.nii.gz" -o "$out/preset-mr-t1-brain.png" "${small[@]}" "${view[@]}" \
  --pipeline 0=TF_PHONG_DVR,tf=preset:mr-t1-brain
"$cli" render "$templates/ch2.nii.gz" -o "$out/preset-greyscale.png" "${small[@]}" "${view[@]}" \
  --pipeline 0=TF_PHONG_DVR,tf=preset:greyscale,ambient=1,diffuse=0,specular=0
for preset in ct-bone ct-soft-tissue ct-lung; do
  "$cli" render "$phantom/head.dat" -o "$out/preset-$preset.png" "${small[@]}" "${turn[@]}" \
    --pipeline 0=TF_PHONG_DVR,tf=preset:$preset
done
# A scan of thick slices: ch2 with every third slice along z kept (3 mm slices of 1 mm voxels), as
# today's picture in voxel units and in the proportions of its spacing.
thick=build/pictures/thick
mkdir -p "$thick"
"$cli" import "$templates/ch2.nii.gz" -o "$thick" --quiet >/dev/null
python3 - "$thick/ch2.dat" "$thick/thick.dat" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
x, y, z = struct.unpack("<3H", data[:6])
size = 2 * x * y
kept = range(0, z, 3)
with open(sys.argv[2], "wb") as out:
    out.write(struct.pack("<3H", x, y, len(kept)))
    for k in kept:
        out.write(data[6 + k * size:6 + (k + 1) * size])
PY
side=(--view x --rotate y:-30 --rotate x:10 --light-rotate y:-30 --light-rotate x:-25 --sampling 0.5 --zoom -2
  --resolution 384 --canvas 384 --quiet --pipeline 0=TF_PHONG_DVR,tf=preset:mr-t1-skin,ambient=0.8,diffuse=0.5,specular=0.2)
"$cli" render "$thick/thick.dat" --spacing 1,1,3 --voxel-units -o "$out/thick-slices-voxel-units.png" "${side[@]}"
"$cli" render "$thick/thick.dat" --spacing 1,1,3 -o "$out/thick-slices-in-proportion.png" "${side[@]}"
echo "Wrote $out/import-*.png, $out/preset-*.png and $out/thick-slices-*.png"
