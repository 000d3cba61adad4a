#!/usr/bin/env bash
# Builds the model bench, runs it several times and prints the medians of
# CPU time: ns per stream entry for the viewer's skinning and for the plain
# loop, their ratio, and the posing time in microseconds.
#   bench/ymdview_model/run_bench.sh [build dir] [repetitions]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-bench}"
reps="${2:-7}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target ymdview_model_bench >/dev/null
"$build/bin/ymdview_model_bench" --benchmark_repetitions="$reps" \
  --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null |
  python3 -c '
import json, sys
runs = {b["run_name"]: b for b in json.load(sys.stdin)["benchmarks"] if b.get("aggregate_name") == "median"}
entries = 4 * 8192
viewer = runs["BM_Skin_Viewer"]["cpu_time"]
plain = runs["BM_Skin_PlainLoop"]["cpu_time"]
pose = runs["BM_Pose_128Bones_9Blocks"]
print("skinning, viewer:     %.2f ns per entry" % (viewer / entries))
print("skinning, plain loop: %.2f ns per entry" % (plain / entries))
print("ratio plain / viewer: %.2f" % (plain / viewer))
print("posing, 128 bones, 9 blocks: %.1f us" % pose["cpu_time"])
'
