#!/bin/sh
# Runs Pramo's whole-frame benchmark and the peer renderer on the same volume, with the same image
# size, sample distances and transfer-function shapes, in one session, and prints both figures
# with their ratio. Not part of CI: the peer needs
#   apt-get install -y python3-vtk9 python3-numpy xvfb xauth libgl1-mesa-dri
#
#   bench/compare_peer.sh [BUILD_DIR] [THRESHOLD]
# BUILD_DIR defaults to build/release (any build with bench_render); THRESHOLD is the opacity threshold
# of the comparison (default 0.99: the peer ends a ray once it is nearly opaque, Pramo at the
# threshold, and never before 1.0 with the default of 1.0; both figures are printed).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/release}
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
echo "comparison (ratio = peer ms / Pramo ms at $threads threads, above 1 means Pramo is faster;"
echo " efficiency = Pramo's 1-thread ms / ($threads x its $threads-thread ms); allocations = heap allocations per frame)"
printf '%-6s %-4s %-9s %11s %11s %10s %11s %9s %7s\n' scene sd threshold pramo_1t_ms pramo_ms efficiency allocations peer_ms ratio
field() { sed 's/.* '"$1"'=\([0-9.]*\).*/\1/'; }
for scene in ramp band; do
  for sd in 0.5 1.0; do
    peer_ms=$(grep "^RESULT peer=.* tf=$scene sampling=$sd " "$work/peer.txt" | field median_ms)
    for thr in 1.00 $(printf '%.2f' "$threshold"); do
      line=$(grep "scene=$scene sd=$sd threshold=$thr threads=$threads " "$work/ours.txt" || true)
      one=$(grep "scene=$scene sd=$sd threshold=$thr threads=1 " "$work/ours.txt" | field ms || true)
      [ -n "$line" ] && [ -n "$peer_ms" ] || continue
      ours=$(echo "$line" | field ms)
      allocations=$(echo "$line" | field allocations)
      efficiency=$(echo "$line" | sed -n 's/.*efficiency=\([0-9]*%\).*/\1/p')
      printf '%-6s %-4s %-9s %11s %11s %10s %11s %9s %7.2f\n' "$scene" "$sd" "$thr" "$one" "$ours" "$efficiency" \
        "$allocations" "$peer_ms" "$(echo "$peer_ms / $ours" | bc -l)"
    done
  done
done
echo
echo "one thread each (ratio = peer 1-thread ms / Pramo 1-thread ms)"
for sd in 0.5 1.0; do
  peer1=$(grep "^RESULT1 .* tf=ramp sampling=$sd " "$work/peer.txt" | field median_ms)
  ours1=$(grep "scene=ramp sd=$sd threshold=$(printf '%.2f' "$threshold") threads=1 " "$work/ours.txt" | field ms)
  [ -n "$peer1" ] && [ -n "$ours1" ] && \
    printf '%-6s %-4s %-9s %11s %9s %7.2f\n' ramp "$sd" "$(printf '%.2f' "$threshold")" "$ours1" "$peer1" \
      "$(echo "$peer1 / $ours1" | bc -l)"
done
