#!/usr/bin/env bash
# Sets up, then runs every test: the normal build, then the whole suite again
# built with clang under AddressSanitizer and UndefinedBehaviorSanitizer,
# which also replays the fuzz corpora.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh test
echo "== set up and built in ${SECONDS} s"
jobs=$(nproc)

# The sanitizer build compiles at the lowest priority while the first suite
# runs: the suite's tests often wait (X servers, browsers, the cluster) and
# the compiler takes only the cores they leave idle.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DYORVANE_SANITIZE=ON -DYORVANE_FUZZ=ON -DYORVANE_BUILD_BENCH=OFF \
  -DYORVANE_TEST_MODELS_DIR="$PWD/build/test-models" >/dev/null
# Its own process group, so that a failing first suite stops every compiler.
setsid nice -n 19 cmake --build build-asan -j"$jobs" >build-asan/build.log 2>&1 &
asan_build=$!
trap 'kill -- "-$asan_build" 2>/dev/null || true' EXIT

echo "== tests (RelWithDebInfo)"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== tests (clang, ASan + UBSan, fuzz corpus replay) from ${SECONDS} s"
if ! wait "$asan_build"; then
  tail -n 60 build-asan/build.log
  echo "test: the sanitizer build failed (whole log: build-asan/build.log)" >&2
  exit 1
fi
trap - EXIT
echo "== sanitizer build done at ${SECONDS} s"
# X and Mesa keep allocations alive past exit; only their frames are suppressed.
LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0} \
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE no-sanitizer
echo "== all tests passed in ${SECONDS} s"
