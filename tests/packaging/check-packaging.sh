#!/usr/bin/env bash
# What the packages hold and what the desktop learns from them: the desktop entry and its file
# types, the manual pages, and the two Debian packages (pramo without MPI, pramo-mpi with it).
#   check-packaging.sh SOURCE_DIR BUILD_DIR SUBCOMMAND...
set -euo pipefail
source_dir=$1 build_dir=$2
shift 2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The desktop entry is valid, and every file type it claims is defined: by the desktop's own
# database or by the types Pramo installs.
desktop=$source_dir/app/pramo.desktop
mime=$source_dir/app/pramo-mime.xml
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate warns: $out"
fi
# One main category, as the menus file a program under exactly one.
main=0
for category in $(sed -n 's/^Categories=//p' "$desktop" | tr ';' ' '); do
  case $category in
    AudioVideo | Audio | Video | Development | Education | Game | Graphics | Network | Office | Science | \
      Settings | System | Utility) main=$((main + 1)) ;;
  esac
done
[ "$main" -eq 1 ] || fail "the desktop entry has $main main categories, not one"
types=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' ')
[ -n "$types" ] || fail "the desktop entry declares no MimeType"
for type in $types; do
  grep -q "type=\"$type\"" "$mime" /usr/share/mime/packages/freedesktop.org.xml ||
    fail "MimeType $type is defined nowhere"
done

# The installed types build a database that maps the scans' file names to them.
mkdir -p "$work/mime/packages"
cp "$mime" "$work/mime/packages/pramo.xml"
out=$(XDG_DATA_HOME=$work XDG_DATA_DIRS=$work update-mime-database "$work/mime" 2>&1) || fail "update-mime-database: $out"
[ -z "$out" ] || fail "update-mime-database warns: $out"
for case in "application/x-pramo-scene:*.pramo" "application/x-nifti:*.nii.gz" "application/x-nifti:*.nii" "application/x-nrrd:*.nhdr" \
  "application/x-metaimage:*.mha"; do
  grep -qF ":${case}" "$work/mime/globs2" || fail "no glob ${case#*:} for ${case%%:*}"
done

# Manual pages without roff warnings, with every subcommand's own help.
for page in pramo pramo-cli; do
  file=$build_dir/man/$page.1
  [ -s "$file" ] || { fail "no manual page $file"; continue; }
  out=$(man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null) || fail "man $page: $out"
  [ -z "$out" ] || fail "man $page warns: $out"
done
for subcommand in "$@"; do
  grep -q "^\.SS $subcommand\$" "$build_dir/man/pramo-cli.1" || fail "pramo-cli.1 has no section $subcommand"
done

# The packages: pramo needs no MPI; pramo-mpi holds pramo-cli-mpi and needs pramo and Open MPI.
(cd "$work" && cpack --config "$build_dir/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
main=$(ls "$work"/packages/pramo_*.deb 2>/dev/null | head -1)
[ -n "$main" ] || fail "no package pramo"
if [ -n "$main" ]; then
  dpkg-deb -f "$main" Depends | grep -qi 'mpi' && fail "pramo depends on MPI: $(dpkg-deb -f "$main" Depends)"
  contents=$(dpkg-deb -c "$main")
  for path in usr/bin/pramo usr/bin/pramo-cli usr/share/applications/pramo.desktop \
    usr/share/mime/packages/pramo.xml usr/share/man/man1/pramo.1 usr/share/man/man1/pramo-cli.1 \
    usr/share/pramo/config.xml usr/share/pramo/presets/greyscale.xml; do
    grep -q "\./$path\$" <<<"$contents" || fail "pramo does not install $path"
  done
  grep -q 'pramo-cli-mpi' <<<"$contents" && fail "pramo installs pramo-cli-mpi"
  # The Python module and its stubs, on Debian's module path; imported from the package's files as
  # installed, it finds the presets installed with it.
  if [ -n "$(ls "$build_dir"/python/pramo*.so 2>/dev/null)" ]; then
    for pattern in 'usr/lib/python3\.[0-9]*/dist-packages/pramo\.cpython-[^/]*\.so' \
      'usr/lib/python3\.[0-9]*/dist-packages/pramo\.pyi'; do
      grep -q "\./$pattern\$" <<<"$contents" || fail "pramo does not install $pattern"
    done
    dpkg-deb -f "$main" Depends | grep -q 'python3 (>=' || fail "pramo does not depend on python3"
    dpkg-deb -x "$main" "$work/root"
    modules=$(ls -d "$work"/root/usr/lib/python3.*/dist-packages 2>/dev/null | head -1)
    out=$(cd "$work" && PYTHONPATH=$modules /usr/bin/python3 -c \
      'import pramo; print(pramo.__file__); print(pramo.preset("greyscale").file)' 2>&1) ||
      fail "the installed module does not import: $out"
    grep -q "^$work/root/usr/share/pramo/presets/greyscale.xml\$" <<<"$out" ||
      fail "the installed module does not find its presets: $out"
  fi
fi
if [ -f "$build_dir/pramo-cli-mpi" ]; then
  mpi=$(ls "$work"/packages/pramo-mpi_*.deb 2>/dev/null | head -1)
  if [ -z "$mpi" ]; then
    fail "no package pramo-mpi"
  else
    depends=$(dpkg-deb -f "$mpi" Depends)
    grep -q 'pramo (=' <<<"$depends" || fail "pramo-mpi does not depend on pramo: $depends"
    grep -q 'openmpi' <<<"$depends" || fail "pramo-mpi does not depend on Open MPI: $depends"
    contents=$(dpkg-deb -c "$mpi")
    for path in usr/bin/pramo-cli-mpi usr/share/man/man1/pramo-cli-mpi.1; do
      grep -q "\./$path\$" <<<"$contents" || fail "pramo-mpi does not install $path"
    done
  fi
fi

[ "$failures" -eq 0 ] && echo "packaging: all checks passed"
exit $((failures > 0))
