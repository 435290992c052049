#!/usr/bin/env bash
# Sets everything up on a fresh machine, builds Pramo, generates the sample data set into
# sample/ and shows what it holds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build/release pramo-cli
cli=build/release/pramo-cli
"$cli" phantom sample
masks=()
for m in sample/*.mask; do masks+=(--mask "$m"); done
"$cli" info sample/head.dat "${masks[@]}"
