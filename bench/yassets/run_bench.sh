#!/bin/bash
# yassets against what people do without it, in one run on one machine:
#   1. yassets check -j1 against a shell loop of ymdtool info + ymdtool render
#      per model and ytxtool info + ytxtool decode per texture (the same
#      checks and thumbnails), per asset; the loop runs over a tenth of the
#      tree, as it takes minutes over the whole of it;
#   2. -j2 against -j1 (runs alternated: this machine's speed drifts);
#   3. the second run on the unchanged tree against the first (cache): each
#      pair from an empty cache, the pairs alternated;
#   4. the coordinating process's peak memory for 10,000 textures against
#      1,000 (its VmHWM, read while it runs);
#   5. what --baseline adds to a run without a cache, with and without
#      --sequences (against the unchanged tree's own report).
# The tree: 50 folders of 10 models (the sample walker) and 10 textures (its
# six maps and four more), 500 of each.
#   bench/yassets/run_bench.sh [BUILD_DIR]
set -eu
bin=$(cd "${1:-build}" && pwd)/bin
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/yassets-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM

# The clock read without starting a process, which would count as the tool's.
now() { echo "$EPOCHREALTIME"; }
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }

for d in $(seq -w 0 49); do
  dir="$work/tree/d$d"
  mkdir -p "$dir"
  cp "$here"/samples/models/*.ytx "$dir"/
  for t in 0 1 2 3; do cp "$here/samples/models/walker_face.ytx" "$dir/extra$t.ytx"; done
  for m in 0 1 2 3 4 5 6 7 8 9; do cp "$here/samples/models/walker.ymd" "$dir/walker$m.ymd"; done
done
mkdir -p "$work/out"

# 1. The shell loop over d00..d04, d45..d49 (a tenth).
start=$(now)
for dir in "$work"/tree/d0[0-4] "$work"/tree/d4[5-9]; do
  for m in "$dir"/*.ymd; do
    "$bin/ymdtool" info "$m" --json > /dev/null
    "$bin/ymdtool" render "$m" "$work/out/model.png" --size 256x192
  done
  for t in "$dir"/*.ytx; do
    "$bin/ytxtool" info "$t" > /dev/null
    "$bin/ytxtool" decode "$t" "$work/out/texture_" > /dev/null
  done
done
loop=$(awk "BEGIN { print ($(now) - $start) / 200 }")

run() {  # seconds of one yassets check
  local s=$EPOCHREALTIME
  "$bin/yassets" check "$work/tree" "$@" > "$work/out/last.txt" || true
  local e=$EPOCHREALTIME
  awk "BEGIN { print $e - $s }"
}
least() { printf '%s\n' "$@" | sort -g | head -n 1; }
# Each figure is the least of five runs: the machine is shared, and other
# work only ever adds time. Each first run starts from an empty cache.
ones=() twos=() firsts=() seconds=()
# Runs without a cache keep their thumbnails in a report (a new one each
# time), as the loop writes its PNGs; with nothing to keep them, yassets
# would not encode them at all.
for k in 1 2 3 4 5; do
  ones+=("$(run -j 1 --no-cache --report "$work/one$k")")
  twos+=("$(run -j 2 --no-cache --report "$work/two$k")")
  rm -rf "$work/one$k" "$work/two$k"
done
for k in 1 2 3 4 5; do
  rm -rf "$work/cache"
  firsts+=("$(run -j 2 --cache "$work/cache" --report "$work/report")")
  seconds+=("$(run -j 2 --cache "$work/cache" --report "$work/report")")
done
one=$(least "${ones[@]}")
two=$(least "${twos[@]}")
first=$(least "${firsts[@]}")
second=$(least "${seconds[@]}")
tail -n 1 "$work/out/last.txt"

# 4. Peak memory of the coordinator alone (its workers are other processes).
peak() {  # kB
  "$bin/yassets" check "$1" -j 2 --no-render --no-cache > /dev/null &
  pid=$!
  hwm=0
  while kill -0 "$pid" 2> /dev/null; do
    v=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2> /dev/null || true)
    [ -n "$v" ] && hwm=$v
    sleep 0.02
  done
  wait "$pid" || true
  echo "$hwm"
}
# Folders of 500 hard links to one texture, copied as links.
mkdir -p "$work/five-hundred"
for i in $(seq 0 499); do ln "$here/samples/models/walker_face.ytx" "$work/five-hundred/t$i.ytx"; done
for n in 1000 10000; do
  mkdir -p "$work/textures$n"
  for k in $(seq 1 $((n / 500))); do cp -al "$work/five-hundred" "$work/textures$n/$k"; done
done
# 5. --baseline, with and without --sequences, against a run without it.
plain=$(run -j 2 --no-cache --report "$work/base")
compared=$(run -j 2 --no-cache --baseline "$work/base")
seqPlain=$(run -j 2 --no-cache --sequences --report "$work/seqbase")
seqCompared=$(run -j 2 --no-cache --sequences --baseline "$work/seqbase")

small=$(peak "$work/textures1000")
large=$(peak "$work/textures10000")

echo "per asset: shell loop $(awk "BEGIN { printf \"%.1f\", $loop * 1000 }") ms," \
  "yassets -j1 $(awk "BEGIN { printf \"%.2f\", $one }") s for 1000 assets"
echo "yassets -j1 vs shell loop:        $(ratio "$loop * 1000" "$one") x faster (goal 5)"
echo "yassets -j2 vs -j1:               $(ratio "$one" "$two") x faster (goal 1.7)"
echo "cached rerun vs first run:        $(awk "BEGIN { printf \"%.1f\", 100 * $second / $first }") % (goal at most 5; $second s vs $first s)"
echo "coordinator peak, 10k vs 1k:      $(ratio "$large" "$small") x (goal at most 1.5; $large kB vs $small kB)"

# 5. What --previews adds to a run (-j2, no cache, with a report), and how
# large the previews are.
plain=$(run -j 2 --no-cache --report "$work/plain")
moving=$(run -j 2 --no-cache --previews --report "$work/previews")
sizes=$(stat -c %s "$work"/previews/thumbs/*.webp | sort -n |
  awk '{ size[NR] = $1; total += $1 } END { printf "%d previews of %d to %d bytes, %.1f MB in all", NR, size[1], size[NR], total / 1e6 }')
echo "--previews vs without:            +$(awk "BEGIN { printf \"%.1f\", $moving - $plain }") s ($moving s vs $plain s); $sizes"
echo "--baseline adds:                  $(awk "BEGIN { printf \"%.1f\", 100 * ($compared - $plain) / $plain }") % ($compared s vs $plain s);" \
  "with --sequences $(awk "BEGIN { printf \"%.1f\", 100 * ($seqCompared - $seqPlain) / $seqPlain }") % ($seqCompared s vs $seqPlain s)"
