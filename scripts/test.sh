#!/usr/bin/env bash
# Sets everything up and runs every test: the format check, the unit and GUI tests, the Python
# module's tests, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, the
# exactness tests under ThreadSanitizer, and each fuzz target for a short time. Every build treats
# warnings as errors. Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
fuzz_seconds=${PRAMO_FUZZ_SECONDS:-30}

configure() { # DIR ARGS...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -Wno-dev -DPRAMO_WERROR=ON "$@" >/dev/null
}

echo "== format"
unformatted=()
while IFS= read -r -d '' file; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files -z -- '*.h' '*.cpp')
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "These files differ from .clang-format (run clang-format -i on them):"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi

echo "== build and unit tests"
configure build/release -DCMAKE_BUILD_TYPE=Release
ninja -C build/release -j"$jobs"
# Each test case is a process of its own: the X server must not reset when the last one leaves,
# or the next one finds it restarting and cannot connect.
(cd build/release && xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j"$jobs")

echo "== Python module tests"
# Debian's interpreter, which has python3-numpy, python3-pytest and python3-nibabel (a python3
# earlier on the PATH, such as pyenv's, may have none of them).
PYTHONPATH=$(pwd)/build/release/python PRAMO_CLI=$(pwd)/build/release/pramo-cli PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 -m pytest -p no:cacheprovider -q tests/python

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# float-cast-overflow is not part of 'undefined': a float converted to an integer it does not fit.
configure build/asan -DCMAKE_BUILD_TYPE=Debug -DPRAMO_SANITIZE=address,undefined,float-cast-overflow -DPRAMO_BUILD_GUI=OFF \
  -DPRAMO_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS=-O1
ninja -C build/asan -j"$jobs"
(cd build/asan && ctest --output-on-failure -j"$jobs")

echo "== window tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# The desktop application's tests in real windows; only the graphics driver's own leaks are
# suppressed (Mesa's software rasteriser and the X libraries keep allocations until exit).
configure build/asan-gui -DCMAKE_BUILD_TYPE=Debug -DPRAMO_SANITIZE=address,undefined -DPRAMO_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS=-O1
ninja -C build/asan-gui -j"$jobs" test_app pramo-cli pramo_python
LSAN_OPTIONS="suppressions=$(pwd)/tests/app/lsan-graphics.supp" \
  xvfb-run -a -s "-screen 0 1280x1024x24" build/asan-gui/tests/test_app

echo "== Python module tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# The interpreter is not instrumented: the run-times come first, and the interpreter's own
# allocations that live until exit are not reported as leaks.
LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)" ASAN_OPTIONS=detect_leaks=0 \
  PYTHONPATH=$(pwd)/build/asan-gui/python PRAMO_CLI=$(pwd)/build/asan-gui/pramo-cli PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 -m pytest -p no:cacheprovider -q tests/python

echo "== exactness tests under ThreadSanitizer"
configure build/tsan -DCMAKE_BUILD_TYPE=Release -DPRAMO_SANITIZE=thread -DPRAMO_BUILD_GUI=OFF \
  -DPRAMO_BUILD_BENCH=OFF
ninja -C build/tsan -j"$jobs" test_exactness
(cd build/tsan && ctest --output-on-failure -j"$jobs" -L '^exactness$')

echo "== fuzz targets, ${fuzz_seconds} s each"
configure build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
  -DPRAMO_SANITIZE=address,undefined,float-cast-overflow,fuzzer-no-link -DPRAMO_BUILD_GUI=OFF -DPRAMO_BUILD_TESTS=OFF \
  -DPRAMO_BUILD_BENCH=OFF -DPRAMO_BUILD_FUZZ=ON
ninja -C build/fuzz -j"$jobs"
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  [ -d "fuzz/seeds/$name" ] && cp -n fuzz/seeds/"$name"/* "$corpus"/ 2>/dev/null || true
  echo "-- $name"
  "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=4096 -timeout=10 -print_final_stats=0 \
    -artifact_prefix=build/fuzz/ "$corpus" 2>build/fuzz/$name.log || { tail -40 build/fuzz/$name.log; exit 1; }
done
echo "== all tests passed"
