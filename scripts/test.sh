#!/usr/bin/env bash
# Sets up, then runs every test: the normal build, then the whole suite again
# built with clang under AddressSanitizer and UndefinedBehaviorSanitizer,
# which also replays the fuzz corpora.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh test
jobs=$(nproc)

echo "== tests (RelWithDebInfo)"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== tests (clang, ASan + UBSan, fuzz corpus replay)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DYORVANE_SANITIZE=ON -DYORVANE_FUZZ=ON -DYORVANE_BUILD_BENCH=OFF \
  -DYORVANE_TEST_MODELS_DIR="$PWD/build/test-models"
cmake --build build-asan -j"$jobs"
# X and Mesa keep allocations alive past exit; only their frames are suppressed.
LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0} \
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE no-sanitizer
