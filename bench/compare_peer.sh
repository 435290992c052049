#!/bin/sh
# Pramo against the peer renderer (VTK's fixed-point CPU ray caster, /work/shared/bench/vtk_peer.py)
# on the same cores, in alternating rounds of fresh processes. Not part of CI: it needs
#   apt-get install -y python3-vtk9 python3-numpy mricron-data xvfb xauth libgl1-mesa-dri
#
#   bench/compare_peer.sh [--build DIR] [--cores LIST] [--rounds N] [--base DIR] [--quick]
#
#   --build DIR   the build with pramo-cli (default build/release beside this script)
#   --cores LIST  the cores both programs are pinned to, as taskset takes them (default: the last
#                 seven of the machine, or all where it has fewer); every multi-threaded case uses
#                 one thread per core, the one-thread cases the first core
#   --rounds N    rounds per case (default 5); each round runs both programs once, as fresh
#                 processes, the order alternating from round to round
#   --base DIR    another build of pramo-cli (e.g. main's) measured in the same rounds, with its
#                 own times and peak memory
#   --quick       2 rounds and fewer frames (a check that everything runs, not figures)
#
# Cases (512² rays unless named, sampling distance 0.5, the opacity ramp, Phong):
#   ch2 (Debian's MNI template, 181 × 181 × 217): the standard view along +Z, the peer's own
#   oblique view (its camera's Azimuth 30 and Elevation 30 are Pramo's --rotate x:30 --rotate y:-30),
#   and one thread; ch2better (0.5 mm, 301 × 316 × 370, 35 M voxels) at the default configuration
#   (its memory estimate is above the limit: no stored gradients) at 512² and 1024²; and Pramo's
#   object modes on ch2 with six atlas objects (the README's two-level and importance scenes),
#   with normal casting of their object-0 pipelines beside them (the peer has no such modes).
#
# Every round prints each program's median ms per frame (steady state: the camera turns 0.5
# degree per frame), the ratio Pramo ÷ peer (below 1: Pramo faster), the load average at the start
# and the busy share of the pinned cores while each program ran, with the part the program itself
# did not use (others=): a round where others= is more than a few per cent was disturbed. The
# summary gives per case the medians and the range of the rounds' ratios, and Pramo's peak memory
# (maximum resident set) for ch2better.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build/release
base=""
rounds=5
quick=""
ncpu=$(nproc)
if [ "$ncpu" -gt 7 ]; then cores="$((ncpu - 7))-$((ncpu - 1))"; else cores="0-$((ncpu - 1))"; fi
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --base) base=$2; shift 2 ;;
    --quick) quick=1; rounds=2; shift ;;
    -h|--help) sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "compare_peer.sh: unknown argument $1 (see --help)" >&2; exit 1 ;;
  esac
done
cli=$build/pramo-cli
[ -x "$cli" ] || { echo "compare_peer.sh: no pramo-cli in $build" >&2; exit 1; }
[ -z "$base" ] || [ -x "$base/pramo-cli" ] || { echo "compare_peer.sh: no pramo-cli in $base" >&2; exit 1; }
peer=${PEER_SCRIPT:-$here/../../shared/bench/vtk_peer.py}
[ -f "$peer" ] || peer=/work/shared/bench/vtk_peer.py
templates=/usr/share/mricron/templates
for f in "$peer" "$templates/ch2.nii.gz" "$templates/ch2better.nii.gz" "$templates/aal.nii.gz"; do
  [ -f "$f" ] || { echo "compare_peer.sh: $f is missing (see the packages above)" >&2; exit 1; }
done

# A core list as taskset takes it (0-3,7) as numbers (0,1,2,3,7).
expand() {
  echo "$1" | awk -F, '{ for (i = 1; i <= NF; i++) { n = split($i, r, "-");
    lo = r[1]; hi = (n > 1 ? r[2] : r[1]); for (c = lo; c <= hi; c++) printf "%s%d", (out++ ? "," : ""), c } }'
}
# The pinned cores, their count and the first.
corelist=$(expand "$cores")
threads=$(echo "$corelist" | awk -F, '{ print NF }')
first=${corelist%%,*}
tick=$(getconf CLK_TCK)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
examples=$here/../examples
echo "preparing the volumes in $work" >&2
"$cli" import "$templates/ch2.nii.gz" -o "$work/ch2" --label-map "$templates/aal.nii.gz" \
  --pick 37,38,77,78,71,72 --quiet > /dev/null
"$cli" import "$templates/ch2better.nii.gz" -o "$work/ch2better" --quiet > /dev/null
ch2=$work/ch2/ch2.dat
ch2better=$work/ch2better/ch2better.dat
masks=""
for m in Hippocampus_L Hippocampus_R Thalamus_L Thalamus_R Caudate_L Caudate_R; do
  masks="$masks --mask $work/ch2/$m.mask"
done
objects="--pipeline 1=TF_PHONG_DVR,tf=$examples/atlas-red.xml --pipeline 2=TF_PHONG_DVR,tf=$examples/atlas-red.xml
  --pipeline 3=TF_PHONG_DVR,tf=$examples/atlas-blue.xml --pipeline 4=TF_PHONG_DVR,tf=$examples/atlas-blue.xml
  --pipeline 5=TF_PHONG_DVR,tf=$examples/atlas-green.xml --pipeline 6=TF_PHONG_DVR,tf=$examples/atlas-green.xml"
view="--rotate y:-35 --rotate x:20 --light-rotate y:-30 --light-rotate x:-25 --zoom -3"
contour0="--pipeline 0=TF_CONTOUR_DVR,tf=$examples/atlas-head.xml,contour-ktf=0.3"
skin0="--pipeline 0=TF_PHONG_DVR,tf=preset:mr-t1-skin,ambient=0.8,diffuse=0.5,specular=0.2"
importances="--importance 1=10 --importance 2=10 --importance 3=8 --importance 4=8 --importance 5=6 \
  --importance 6=6 --slope 2"

# busy LIST: the busy and total ticks of the cores so far.
busy() {
  awk -v list="$1" 'BEGIN { n = split(list, a, ","); for (i = 1; i <= n; i++) want["cpu" a[i]] = 1 }
    want[$1] { t = 0; for (i = 2; i <= NF; i++) t += $i; b += t - $5 - $6; all += t } END { print b, all }' /proc/stat
}

# measure TAG PINNED COMMAND...: runs the command pinned, records its median, peak memory and the
# cores' busy share into $work/TAG (median first busy% others% maxrss_kB).
measure() {
  m_tag=$1 m_pinned=$2
  shift 2
  m_list=$(expand "$m_pinned")
  set -- $(busy "$m_list") "$@"
  b0=$1 t0=$2
  shift 2
  /usr/bin/time -f '%U %S %M' -o "$work/time" taskset -c "$m_pinned" "$@" > "$work/out" 2> "$work/err" || {
    echo "compare_peer.sh: failed: $*" >&2
    cat "$work/err" >&2
    exit 1
  }
  set -- $(busy "$m_list")
  b1=$1 t1=$2
  line=$(grep -E '^(bench:|RESULT)' "$work/out" | tail -1)
  median=$(echo "$line" | sed -n 's/.*median_ms=\([0-9.e+-]*\).*/\1/p')
  firstms=$(echo "$line" | sed -n 's/.*first_ms=\([0-9.e+-]*\).*/\1/p')
  read -r user sys rss < "$work/time"
  awk -v m="$median" -v f="${firstms:--}" -v b="$((b1 - b0))" -v t="$((t1 - t0))" -v u="$user" -v s="$sys" \
    -v k="$tick" -v r="$rss" 'BEGIN { own = (u + s) * k; busy = t > 0 ? 100 * b / t : 0;
      others = t > 0 ? 100 * (b - own) / t : 0; if (others < 0) others = 0;
      printf "%s %s %.0f %.0f %s\n", m, f, busy, others, r }' > "$work/$m_tag"
}

# (sh has no local variables: the helpers' names begin with the helper's letter.)
ours() { # TAG BUILD PINNED THREADS RESOLUTION FRAMES VOLUME OPTIONS...
  o_tag=$1 o_build=$2 o_pinned=$3 o_threads=$4 o_res=$5 o_frames=$6 o_volume=$7
  shift 7
  measure "$o_tag" "$o_pinned" "$o_build/pramo-cli" bench "$o_volume" --resolution "$o_res" --frames "$o_frames" \
    --threads "$o_threads" --sampling 0.5 --quiet "$@"
}
thepeer() { # TAG PINNED THREADS RESOLUTION FRAMES VOLUME [turned]
  p_script=$peer
  [ "${7:-}" = turned ] && p_script=$here/vtk_peer_turned.py
  measure "$1" "$2" env PEER_SCRIPT="$peer" xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
    /usr/bin/python3 "$p_script" "$6" --resolution "$4" --sampling 0.5 --frames "$5" --tf ramp --threads "$3"
}

frames=21
pframes=9
[ -n "$quick" ] && frames=5 pframes=3
oneframes=$((frames / 4 + 2))
pone=$((pframes / 3 + 2))

# case NAME PINNED THREADS RESOLUTION VOLUME PEERVIEW OURFRAMES PEERFRAMES OPTIONS...: the rounds
# of one case against the peer.
case_vs_peer() {
  name=$1 pinned=$2 t=$3 res=$4 volume=$5 peerview=$6 of=$7 pf=$8
  shift 8
  r=1
  while [ "$r" -le "$rounds" ]; do
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    if [ $((r % 2)) -eq 1 ]; then
      ours ours "$build" "$pinned" "$t" "$res" "$of" "$volume" "$@"
      thepeer peer "$pinned" "$t" "$res" "$pf" "$volume" "$peerview"
    else
      thepeer peer "$pinned" "$t" "$res" "$pf" "$volume" "$peerview"
      ours ours "$build" "$pinned" "$t" "$res" "$of" "$volume" "$@"
    fi
    [ -z "$base" ] || ours base "$base" "$pinned" "$t" "$res" "$of" "$volume" "$@"
    read -r om of_ ob oo orss < "$work/ours"
    read -r pm _ pb po _ < "$work/peer"
    ratio=$(awk -v a="$om" -v b="$pm" 'BEGIN { printf "%.3f", a / b }')
    extra=""
    if [ -n "$base" ]; then
      read -r bm _ bb bo brss < "$work/base"
      extra=" base ${bm} ms (busy ${bb}% others ${bo}%, ${brss} kB)"
      echo "$name $r $bm $brss" >> "$work/base.all"
    fi
    printf '%-22s round %d  pramo %8s ms (first %s, busy %s%% others %s%%)  peer %8s ms (busy %s%% others %s%%)  ratio %s  load %s%s\n' \
      "$name" "$r" "$om" "$of_" "$ob" "$oo" "$pm" "$pb" "$po" "$ratio" "$load" "$extra"
    echo "$name $r $om $pm $ratio $orss" >> "$work/rounds"
    r=$((r + 1))
  done
}

# Pramo alone: NAME RESOLUTION VOLUME OPTIONS...
case_ours() {
  name=$1 res=$2 volume=$3
  shift 3
  r=1
  while [ "$r" -le "$rounds" ]; do
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    ours ours "$build" "$cores" "$threads" "$res" "$frames" "$volume" "$@"
    read -r om of_ ob oo orss < "$work/ours"
    extra=""
    if [ -n "$base" ]; then
      ours base "$base" "$cores" "$threads" "$res" "$frames" "$volume" "$@"
      read -r bm _ _ _ _ < "$work/base"
      extra=" base ${bm} ms"
      echo "$name $r $bm" >> "$work/base.all"
    fi
    printf '%-22s round %d  pramo %8s ms (first %s, busy %s%% others %s%%)  load %s%s\n' "$name" "$r" "$om" "$of_" \
      "$ob" "$oo" "$load" "$extra"
    echo "$name $r $om" >> "$work/objects"
    r=$((r + 1))
  done
}

echo "pinned to cores $cores ($threads threads), $rounds rounds, $(nproc) cores on the machine"
echo "pramo: $cli"
[ -z "$base" ] || echo "base:  $base/pramo-cli"
echo "peer:  $peer ($(/usr/bin/python3 -c 'import vtk; print("VTK", vtk.vtkVersion.GetVTKVersion())' 2> /dev/null))"
echo
oblique="--rotate x:30 --rotate y:-30"
case_vs_peer ch2-standard "$cores" "$threads" 512 "$ch2" standard "$frames" "$pframes"
case_vs_peer ch2-oblique "$cores" "$threads" 512 "$ch2" turned "$frames" "$pframes" $oblique
case_vs_peer ch2-1thread "$first" 1 512 "$ch2" standard "$oneframes" "$pone"
case_vs_peer ch2better "$cores" "$threads" 512 "$ch2better" standard "$frames" "$pframes"
case_vs_peer ch2better-1024 "$cores" "$threads" 1024 "$ch2better" standard "$oneframes" "$pone"
# shellcheck disable=SC2086
{
  case_ours two-level 512 "$ch2" --mode two-level $masks $view $contour0 $objects
  case_ours normal-contour0 512 "$ch2" $view $contour0
  case_ours importance 512 "$ch2" --mode importance $masks $view $importances $skin0 $objects
  case_ours normal-skin0 512 "$ch2" $view $skin0
}

echo
echo "summary: medians over the rounds (ms per frame); ratio = Pramo ÷ peer, below 1: Pramo faster"
printf '%-22s %10s %10s %8s %17s %12s\n' case pramo_ms peer_ms ratio "ratio range" "max RSS kB"
for name in ch2-standard ch2-oblique ch2-1thread ch2better ch2better-1024; do
  grep "^$name " "$work/rounds" | awk -v name="$name" '
    { p[NR] = $3; q[NR] = $4; r[NR] = $5; m = ($6 > m ? $6 : m) }
    function median(a, n,   i, j, t) { for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
        if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    END { lo = r[1]; hi = r[1]; for (i = 1; i <= NR; i++) { if (r[i] < lo) lo = r[i]; if (r[i] > hi) hi = r[i] }
      printf "%-22s %10.1f %10.1f %8.3f %8.3f..%-7.3f %12d\n", name, median(p, NR), median(q, NR), median(r, NR),
        lo, hi, m }'
done
echo
echo "Pramo's object modes on ch2 with six atlas objects (no peer): medians, ms per frame"
for name in two-level normal-contour0 importance normal-skin0; do
  grep "^$name " "$work/objects" | awk -v name="$name" '{ p[NR] = $3 }
    END { for (i = 1; i <= NR; i++) for (j = i + 1; j <= NR; j++) if (p[j] < p[i]) { t = p[i]; p[i] = p[j]; p[j] = t }
      printf "%-22s %10.1f\n", name, NR % 2 ? p[(NR + 1) / 2] : (p[NR / 2] + p[NR / 2 + 1]) / 2 }'
done
if [ -n "$base" ]; then
  echo
  echo "base build: medians, ms per frame (max RSS kB where measured)"
  awk '{ n[$1]++; v[$1, n[$1]] = $3; if ($4 > m[$1]) m[$1] = $4 }
    END { for (k in n) { c = n[k]; for (i = 1; i <= c; i++) a[i] = v[k, i]
        for (i = 1; i <= c; i++) for (j = i + 1; j <= c; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        printf "%-22s %10.1f %12s\n", k, c % 2 ? a[(c + 1) / 2] : (a[c / 2] + a[c / 2 + 1]) / 2, m[k] ? m[k] : "" } }' \
    "$work/base.all" | sort
fi
