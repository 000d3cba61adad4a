#!/usr/bin/env bash
# Builds what the ymdview benches need and runs them.
#   bench/ymdview/run_bench.sh [build dir] [runs] [seconds per frame-rate sample]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-bench}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target ymdview_bench ymdview_font_cost >/dev/null
"$build/bin/ymdview_bench" "${2:-5}" "${3:-2}"
"$build/bin/ymdview_font_cost" "${3:-2}" "${2:-5}"
