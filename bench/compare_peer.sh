#!/bin/sh
# Runs Pramo's whole-frame benchmark and the peer renderer on the same volume, with the same image
# size, sample distances and transfer-function shapes, in one session, and prints both figures
# with their ratio. Not part of CI: the peer needs
#   apt-get install -y python3-vtk9 python3-numpy xvfb xauth libgl1-mesa-dri
#
#   bench/compare_peer.sh [BUILD_DIR] [THRESHOLD]
# BUILD_DIR defaults to build/p1 (any build with bench_render); THRESHOLD is the opacity threshold
# of the comparison (default 0.99: the peer ends a ray once it is nearly opaque, Pramo at the
# threshold, and never before 1.0 with the default of 1.0; both figures are printed).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/p1}
threshold=${2:-0.99}
peer=${PEER_SCRIPT:-$here/../../shared/bench/vtk_peer.py}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
threads=$(nproc)

"$build/bench/bench_render" --write-dat "$work/head.dat" > /dev/null
"$build/bench/bench_render" --scenes ramp,band --threads 1,0 --thresholds "1.0,$threshold" --frames 5 \
  | tee "$work/ours.txt"
for tf in ramp band; do
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" /usr/bin/python3 "$peer" "$work/head.dat" \
    --resolution 512 --sampling 0.5,1.0 --frames 9 --tf "$tf" --band-lo 2000 --band-hi 2600 --band-max 0.6 \
    | tee -a "$work/peer.txt"
done
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" /usr/bin/python3 "$peer" "$work/head.dat" \
  --resolution 512 --sampling 0.5,1.0 --frames 3 --threads 1 --tf ramp | sed 's/^RESULT/RESULT1/' \
  | tee -a "$work/peer.txt"

echo
echo "comparison (all $threads cores unless noted; ratio = peer ms / Pramo ms, above 1 means Pramo is faster)"
printf '%-6s %-4s %-10s %-8s %12s %12s %8s\n' scene sd threshold threads pramo_ms peer_ms ratio
for scene in ramp band; do
  for sd in 0.5 1.0; do
    peer_ms=$(grep "^RESULT peer=.* tf=$scene sampling=$sd " "$work/peer.txt" | sed 's/.*median_ms=\([0-9.]*\).*/\1/')
    for thr in 1.00 $(printf '%.2f' "$threshold"); do
      ours=$(grep "scene=$scene sd=$sd threshold=$thr threads=$threads " "$work/ours.txt" | sed 's/.* ms=\([0-9.]*\).*/\1/')
      [ -n "$ours" ] && [ -n "$peer_ms" ] && \
        printf '%-6s %-4s %-10s %-8s %12s %12s %8.2f\n' "$scene" "$sd" "$thr" "$threads" "$ours" "$peer_ms" \
          "$(echo "$peer_ms / $ours" | bc -l)"
    done
  done
done
for sd in 0.5 1.0; do
  peer1=$(grep "^RESULT1 .* tf=ramp sampling=$sd " "$work/peer.txt" | sed 's/.*median_ms=\([0-9.]*\).*/\1/')
  ours1=$(grep "scene=ramp sd=$sd threshold=$(printf '%.2f' "$threshold") threads=1 " "$work/ours.txt" | sed 's/.* ms=\([0-9.]*\).*/\1/')
  [ -n "$peer1" ] && [ -n "$ours1" ] && \
    printf '%-6s %-4s %-10s %-8s %12s %12s %8.2f\n' ramp "$sd" "$(printf '%.2f' "$threshold")" 1 "$ours1" "$peer1" \
      "$(echo "$peer1 / $ours1" | bc -l)"
done
