#!/usr/bin/env bash
# Sets everything up on a fresh machine, builds Pramo, generates the sample data set into
# sample/, shows what it holds and renders it into out/head.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build/release pramo-cli
cli=build/release/pramo-cli
"$cli" phantom sample
masks=()
for m in sample/*.mask; do masks+=(--mask "$m"); done
"$cli" info sample/head.dat "${masks[@]}"
mkdir -p out
"$cli" render sample/head.dat -o out/head.png --quiet \
  --rotate y:-35 --rotate x:20 --light-rotate y:-30 --light-rotate x:-25 --sampling 0.5 \
  --pipeline 0=TF_PHONG_DVR,tf=examples/head.xml,ambient=0.9,diffuse=0.4,specular=0.2
echo "The rendered picture of the sample data set is $(pwd)/out/head.png"
