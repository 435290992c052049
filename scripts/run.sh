#!/usr/bin/env bash
# Sets everything up on a fresh machine, builds Pramo (the programs and the Python module),
# generates the sample data set into sample/ and shows what it holds. With a display it opens the desktop application on the sample;
# without one it renders the sample into out/head.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build/release pramo pramo-cli pramo_python
cli=build/release/pramo-cli
"$cli" phantom sample
masks=()
for m in sample/*.mask; do masks+=(--mask "$m"); done
"$cli" info sample/head.dat "${masks[@]}"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the desktop application on the sample data set"
  exec build/release/pramo sample/head.dat
fi
mkdir -p out
"$cli" render sample/head.dat -o out/head.png --quiet \
  --rotate y:-35 --rotate x:20 --light-rotate y:-30 --light-rotate x:-25 --sampling 0.5 \
  --pipeline 0=TF_PHONG_DVR,tf=examples/head.xml,ambient=0.9,diffuse=0.4,specular=0.2
echo "The rendered picture of the sample data set is $(pwd)/out/head.png"
echo "No display was found. To use the desktop application, start it on a desktop with"
echo "  build/release/pramo sample/head.dat"
