#!/bin/sh
# The speed-up of pramo-cli-mpi with 1, 2 and 4 processes on this machine, each process an equal
# share of the same cores (--threads), so that the figures show what the distribution costs: a
# 2048² frame of the sample head phantom, and a 24-frame animation. Prints the wall time of each
# run (mpirun's start, the loading and the writing included), the speed-up over one process, for
# the frame the peak resident memory (getrusage ru_maxrss) and the casting time of every process,
# and that the bytes are those of one pramo-cli process. Not part of CI.
#
#   bench/bench_mpi.sh [BUILD_DIR] [CORES] [SIZE]
# BUILD_DIR defaults to build/release, CORES (the threads of all processes together) to 8, SIZE (the
# phantom's edge) to 256.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/release}
cores=${2:-8}
size=${3:-256}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mpirun=${MPIRUN:-mpirun}
root=
[ "$(id -u)" -eq 0 ] && root=--allow-run-as-root

"$build/pramo-cli" phantom "$work" --size "$size" --quiet
seconds() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc; }

echo "machine: $(nproc) cores, $cores of them used; phantom ${size}^3"
echo
echo "frame: 2048 x 2048 rays, Phong DVR, sampling 0.7"
peak() { sed -n 's/.*peak_rss_kb=\([0-9,]*\).*/\1/p' "$1"; }
casting() { sed -n 's/.*cast_ms_each=\([0-9,]*\).*/\1/p;s/.* cast_ms=\([0-9]*\)[.0-9]* .*peak_rss_kb=[0-9]*$/\1/p' "$1"; }
start=$(seconds)
"$build/pramo-cli" render "$work/head.dat" -o "$work/one.png" --raw "$work/one.raw" --resolution 2048 \
  --threads "$cores" --quiet --stats 2> "$work/one.txt"
one=$(elapsed "$start" "$(seconds)")
printf '%-24s %9s %9s  %-32s %s\n' run wall_s speed_up "peak memory per process (kB)" "casting per process (ms)"
printf '%-24s %9.2f %9s  %-32s %s\n' "pramo-cli, $cores threads" "$one" "" "$(peak "$work/one.txt")" \
  "$(casting "$work/one.txt")"
base=
for np in 1 2 4; do
  threads=$((cores / np))
  start=$(seconds)
  $mpirun $root --oversubscribe --bind-to none -np "$np" "$build/pramo-cli-mpi" render "$work/head.dat" \
    -o "$work/m$np.png" --raw "$work/m$np.raw" --resolution 2048 --threads "$threads" --quiet --stats \
    2> "$work/m$np.txt"
  wall=$(elapsed "$start" "$(seconds)")
  [ -z "$base" ] && base=$wall
  rss=$(peak "$work/m$np.txt")
  same=different
  cmp -s "$work/one.raw" "$work/m$np.raw" && same="same bytes"
  printf '%-24s %9.2f %9.2f  %-32s %s  (%s)\n' "$np x $threads threads" "$wall" "$(echo "$base / $wall" | bc -l)" \
    "$rss" "$(casting "$work/m$np.txt")" "$same"
done

echo
echo "animation: 24 frames of 512 x 512 rays about y, 15 degrees each"
printf '%-24s %9s %9s\n' run wall_s speed_up
base=
for np in 1 2 4; do
  threads=$((cores / np))
  dir="$work/frames$np"
  mkdir -p "$dir"
  start=$(seconds)
  $mpirun $root --oversubscribe --bind-to none -np "$np" "$build/pramo-cli-mpi" animate "$work/head.dat" \
    --output-dir "$dir" --resolution 512 --canvas 512 --axis y --angle 15 --scope 360 --fps 1 \
    --threads "$threads" --quiet
  wall=$(elapsed "$start" "$(seconds)")
  [ -z "$base" ] && base=$wall
  same=different
  diff -rq "$work/frames1" "$dir" > /dev/null && same="same files"
  printf '%-24s %9.2f %9.2f  (%s)\n' "$np x $threads threads" "$wall" "$(echo "$base / $wall" | bc -l)" "$same"
done
