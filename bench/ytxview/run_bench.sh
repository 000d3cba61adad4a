#!/usr/bin/env bash
# Builds what the ytxview bench needs and runs it.
#   bench/ytxview/run_bench.sh [build dir] [runs] [seconds per frame-rate sample]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-bench}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target ytxview_bench ytxview glx_clear_swap ytxview_swap_counter >/dev/null
"$build/bin/ytxview_bench" "${2:-5}" "${3:-2}"
