#!/bin/sh
# The hardware renderer's figures: on ch2 (Debian's mricron-data, converted by `pramo-cli import`)
# at 512², Pramo's hardware renderer on Mesa's llvmpipe (headless EGL) against VTK's
# vtkGPUVolumeRayCastMapper on the same driver (GLX under Xvfb), with the same sample distance,
# transfer-function shape, shading and a view turning 0.5 degree per frame, both pinned to the same
# cores (llvmpipe with one thread per core), in alternating rounds of fresh processes; then
# Pramo's software caster on the same cores. Not part of CI: it needs
#   apt-get install -y python3-vtk9 python3-numpy mricron-data xvfb xauth libgl1-mesa-dri
#
#   bench/compare_gpu_peer.sh [--build DIR] [--cores LIST] [--rounds N] [--frames N] [--sampling D]
#   bench/compare_gpu_peer.sh [BUILD_DIR] [FRAMES] [SAMPLING]
#
#   --build DIR   the build with pramo-cli and bench/bench_gpu (default build/release beside this script)
#   --cores LIST  the cores both programs are pinned to, as taskset takes them (default every core)
#   --rounds N    rounds per transfer function (default 3), the order alternating from round to round
#   --frames N    frames after the first (default 24); --sampling D the sample distance (default 0.5)
#
# Every round prints both medians (ms per frame, steady state), their ratio (below 1: Pramo faster)
# and the load average before each program; the summary gives the median of the rounds per
# transfer function (quiet: opacity 0 up to density 600; ramp: opacity = density / 4095).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build/release
cores="0-$(($(nproc) - 1))"
rounds=3
frames=24
sampling=0.5
positional=0
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --sampling) sampling=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "compare_gpu_peer.sh: unknown argument $1 (see --help)" >&2; exit 1 ;;
    *)
      case $positional in
        0) build=$1 ;;
        1) frames=$1 ;;
        *) sampling=$1 ;;
      esac
      positional=$((positional + 1)); shift ;;
  esac
done
for program in "$build/pramo-cli" "$build/bench/bench_gpu"; do
  [ -x "$program" ] || { echo "compare_gpu_peer.sh: $program is missing" >&2; exit 1; }
done
scan=/usr/share/mricron/templates/ch2.nii.gz
[ -f "$scan" ] || { echo "compare_gpu_peer.sh: $scan is missing (see the packages above)" >&2; exit 1; }
threads=$(echo "$cores" | awk -F, '{ n = 0; for (i = 1; i <= NF; i++) { k = split($i, r, "-");
  n += (k > 1 ? r[2] - r[1] + 1 : 1) } print n }')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/pramo-cli" import "$scan" -o "$work/ch2" --quiet > /dev/null
volume=$work/ch2/ch2.dat
echo "machine: $(nproc) cores, pinned to $cores ($threads llvmpipe threads), $(uptime)"

load() { cut -d' ' -f1-3 /proc/loadavg; }
pramo() { # TF
  LP_NUM_THREADS=$threads taskset -c "$cores" "$build/bench/bench_gpu" "$volume" --resolution 512 \
    --frames "$frames" --sampling "$sampling" --tf "$1" --machines hardware 2>/dev/null | grep '^hardware:'
}
peer() { # TF
  LP_NUM_THREADS=$threads taskset -c "$cores" xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
    /usr/bin/python3 "$here/vtk_gpu_peer.py" "$volume" --resolution 512 --frames "$frames" \
    --sampling "$sampling" --tf "$1" 2>/dev/null | grep '^RESULT'
}
median_of() { sed -n 's/.*median_ms=\([0-9.]*\).*/\1/p'; }

for tf in quiet ramp; do
  : > "$work/$tf.rounds"
  round=1
  while [ "$round" -le "$rounds" ]; do
    if [ $((round % 2)) -eq 1 ]; then
      la=$(load); a=$(pramo "$tf"); lb=$(load); b=$(peer "$tf")
    else
      lb=$(load); b=$(peer "$tf"); la=$(load); a=$(pramo "$tf")
    fi
    ma=$(echo "$a" | median_of); mb=$(echo "$b" | median_of)
    ratio=$(awk -v a="$ma" -v b="$mb" 'BEGIN { printf "%.2f", a / b }')
    echo "tf=$tf round $round: pramo median_ms=$ma (load $la) vtk median_ms=$mb (load $lb) ratio=$ratio"
    if [ "$round" -eq 1 ]; then echo "  $a"; echo "  $b"; fi
    echo "$ma $mb $ratio" >> "$work/$tf.rounds"
    round=$((round + 1))
  done
  sort -n -k1 "$work/$tf.rounds" | awk -v tf="$tf" '{ a[NR] = $1 } END { printf "tf=%s: pramo median of rounds %s ms", tf, a[int((NR + 1) / 2)] }'
  sort -n -k2 "$work/$tf.rounds" | awk '{ b[NR] = $2 } END { printf ", vtk %s ms", b[int((NR + 1) / 2)] }'
  sort -n -k3 "$work/$tf.rounds" | awk '{ r[NR] = $3 } END { printf ", ratio %s (rounds %s to %s)\n", r[int((NR + 1) / 2)], r[1], r[NR] }'
  echo "  software caster: $(taskset -c "$cores" "$build/bench/bench_gpu" "$volume" --resolution 512 \
    --frames "$frames" --sampling "$sampling" --tf "$tf" --machines software 2>/dev/null | grep '^software:') (load $(load))"
done
