#!/bin/sh
# Runs `pramo-cli bench` and the peer renderer on the same volumes, with the same image size,
# sample distances and transfer-function shapes, in one session, and prints both figures with
# their ratio: the head phantom, and a real MRI scan from Debian's mricron-data (converted with
# `pramo-cli import`). Not part of CI: it needs
#   apt-get install -y python3-vtk9 python3-numpy mricron-data xvfb xauth libgl1-mesa-dri
#
#   bench/compare_peer.sh [BUILD_DIR] [SCAN.nii.gz]
# BUILD_DIR defaults to build/release (any build with pramo-cli); the scan defaults to
# /usr/share/mricron/templates/ch2.nii.gz. PEER_SCRIPT overrides the peer's script. Every figure
# is a median of frames turning 0.5 degree per frame (steady state); ratio = peer ms / Pramo ms,
# above 1 means Pramo is faster. The default opacity threshold is 1.0 (Pramo ends a ray exactly,
# once nothing left can change its pixel); 0.99 is the peer's kind of early end.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/release}
scan=${2:-/usr/share/mricron/templates/ch2.nii.gz}
peer=${PEER_SCRIPT:-$here/../../shared/bench/vtk_peer.py}
cli=$build/pramo-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
threads=$(nproc)
xvfb() { xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$@"; }
field() { sed -n 's/.* '"$1"'=\([0-9.e+-]*\).*/\1/p'; }

"$cli" phantom "$work" --quiet
"$cli" import "$scan" -o "$work/scan" --quiet > /dev/null
mv "$work"/scan/*.dat "$work/scan.dat"
# Transfer functions: the general ramp, and opacity 0 up to a threshold, then rising to 1 (the
# phantom's "band" hides all but bone and the lesion; the scan's hides the background noise).
tf() { # FILE KEY VALUE [KEY VALUE ...]: the opacity samples
  file=$1
  shift
  {
    echo '<?xml version="1.0" standalone="no"?>'
    echo '<Transferfunction functionLength="4096">'
    echo "  <opacitySamples length=\"$(($# / 2))\">"
    while [ $# -gt 0 ]; do
      echo "    <newElement key=\"$1\" value=\"$2\" />"
      shift 2
    done
    echo '  </opacitySamples>'
    echo '  <colorSamples length="0" />'
    echo '  <interpolationFactor value="0.5" />'
    echo '  <backColor value="-16776961" />'
    echo '</Transferfunction>'
  } > "$file"
}
tf "$work/band.xml" 0 0 0.48840048840048839 0 0.63492063492063489 0.6 1 0.6   # 2000 .. 2600 of 4095
tf "$work/quiet.xml" 0 0 0.14652014652014653 0 1 1                            # 600 .. 4095

# ours NAME VOLUME TF THREADS FRAMES [options]: one line "NAME threads=... median_ms=..."
ours() {
  name=$1 volume=$2 tfile=$3 t=$4 frames=$5
  shift 5
  pipeline=""
  [ "$tfile" = ramp ] || pipeline="--pipeline 0=0,tf=$tfile"
  threadopt=""
  [ "$t" = 0 ] || threadopt="--threads $t"
  line=$("$cli" bench "$volume" --resolution 512 --frames "$frames" $threadopt --quiet $pipeline "$@" | tail -1)
  echo "OURS $name threads=$t $line" | tee -a "$work/ours.txt"
}
# thepeer NAME VOLUME TF THREADS FRAMES SD [TURN]
thepeer() {
  name=$1 volume=$2 tfshape=$3 t=$4 frames=$5 sd=$6 turned=${7:-}
  script=$peer
  [ -n "$turned" ] && script=$here/vtk_peer_turned.py
  case $tfshape in
    ramp) shape="--tf ramp" ;;
    band) shape="--tf band --band-lo 2000 --band-hi 2600 --band-max 0.6" ;;
    quiet) shape="--tf band --band-lo 600 --band-hi 4095 --band-max 1.0" ;;
  esac
  threadopt=""
  [ "$t" = 0 ] || threadopt="--threads $t"
  line=$(PEER_SCRIPT="$peer" xvfb /usr/bin/python3 "$script" "$volume" --resolution 512 --sampling "$sd" \
    --frames "$frames" $shape $threadopt | grep '^RESULT')
  echo "PEER $name threads=$t $line" | tee -a "$work/peer.txt"
}

oblique="--rotate y:30 --rotate x:30"
for sd in 0.5 1.0; do
  for shape in ramp band; do
    tfile=ramp
    [ "$shape" = band ] && tfile=$work/band.xml
    ours "phantom-$shape-sd$sd" "$work/head.dat" "$tfile" 0 11 --sampling $sd --gradient-method cd
    ours "phantom-$shape-sd$sd-t0.99" "$work/head.dat" "$tfile" 0 11 --sampling $sd --gradient-method cd \
      --opacity-threshold 0.99
    thepeer "phantom-$shape-sd$sd" "$work/head.dat" "$shape" 0 9 $sd
  done
done
for shape in ramp quiet; do
  tfile=ramp
  [ "$shape" = quiet ] && tfile=$work/quiet.xml
  ours "scan-$shape" "$work/scan.dat" "$tfile" 0 21 --sampling 0.5
  thepeer "scan-$shape" "$work/scan.dat" "$shape" 0 9 0.5
done
ours "scan-ramp" "$work/scan.dat" ramp 1 5 --sampling 0.5
thepeer "scan-ramp" "$work/scan.dat" ramp 1 3 0.5
ours "scan-ramp-oblique" "$work/scan.dat" ramp 0 21 --sampling 0.5 $oblique
thepeer "scan-ramp-oblique" "$work/scan.dat" ramp 0 9 0.5 turned
ours "scan-ramp-oblique" "$work/scan.dat" ramp 1 5 --sampling 0.5 $oblique
thepeer "scan-ramp-oblique" "$work/scan.dat" ramp 1 3 0.5 turned

echo
echo "comparison at 512², steady state (median ms per frame); ratio = peer / Pramo, above 1: Pramo faster"
printf '%-28s %-8s %10s %10s %9s %7s\n' scene threads pramo_ms first_ms peer_ms ratio
while read -r _ name threadfield rest; do
  t=${threadfield#threads=}
  ms=$(echo "$rest" | field median_ms)
  first=$(echo "$rest" | field first_ms)
  base=${name%-t0.99}
  peer_ms=$(grep "^PEER $base threads=$t " "$work/peer.txt" | field median_ms || true)
  used=$(echo "$rest" | field threads)
  [ -n "$peer_ms" ] || continue
  printf '%-28s %-8s %10s %10s %9s %7.2f\n' "$name" "$used" "$ms" "$first" "$peer_ms" \
    "$(echo "$peer_ms / $ms" | bc -l)"
done < "$work/ours.txt"
