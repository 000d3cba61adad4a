#!/bin/bash
# yassets while its workers are killed at random: RUNS runs (default 20) over
# a tree of 2,002 assets (286 folders of the sample walker and its six
# textures), -j2 --no-cache, SIGKILL on a random worker every 50 to 100 ms.
# A run is correct when it ends 0 or 1 with a report that lists every asset
# exactly once, nothing beside the report (no staging or backup folder) nor
# half-written file in it, and no process of its own left. Not run by CI: it takes minutes.
#   bench/yassets/chaos.sh [BUILD_DIR] [RUNS]
set -u
case "${1:-}" in
  -h | --help)
    sed -n '2,9p' "$0" | cut -c3-
    exit 0
    ;;
  -*)
    echo "chaos.sh: unknown option $1 (see --help)" >&2
    exit 2
    ;;
esac
bin=$(cd "${1:-build}" && pwd)/bin
runs=${2:-20}
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/yassets-chaos-XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM

for d in $(seq -w 0 285); do
  mkdir -p "$work/tree/d$d"
  cp "$here"/samples/models/*.ytx "$here"/samples/models/walker.ymd "$work/tree/d$d/"
done
assets=$(find "$work/tree" -name '*.y[tm][xd]' | wc -l)

# Kills a random child of process $1 every 50 to 100 ms while it runs.
killer() {
  local kills=0
  while kill -0 "$1" 2> /dev/null; do
    sleep "$(printf '0.%03d' $((50 + RANDOM % 51)))"
    local children
    children=$(cat /proc/"$1"/task/*/children 2> /dev/null)
    read -r -a pids <<< "$children"
    if ((${#pids[@]} > 0)); then
      kill -KILL "${pids[RANDOM % ${#pids[@]}]}" 2> /dev/null && kills=$((kills + 1))
    fi
  done
  echo "$kills" > "$work/kills"
}

correct=0 statuses="" total=0
for run in $(seq 1 "$runs"); do
  mkdir -p "$work/out"
  start=$EPOCHREALTIME
  "$bin/yassets" check "$work/tree" -j 2 --no-cache --no-progress --report "$work/out/report" \
    > "$work/stdout" 2> "$work/stderr" &
  pid=$!
  killer "$pid" &
  wait "$pid"
  status=$?
  wait
  seconds=$(awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $start }")
  total=$(awk "BEGIN { print $total + $seconds }")
  statuses="$statuses $status"
  problems=""
  ((status == 0 || status == 1)) || problems="$problems exit $status ($(head -c 200 "$work/stderr"));"
  listed=$(python3 -c '
import json, sys
paths = [a["path"] for a in json.load(open(sys.argv[1]))["assets"]]
crashed = sum(1 for a in json.load(open(sys.argv[1]))["assets"]
              for f in a["findings"] if f["code"] == "asset.crashed")
print(len(paths), len(set(paths)), crashed)' "$work/out/report/report.json" 2> /dev/null)
  read -r count unique crashed <<< "${listed:-0 0 0}"
  ((count == assets && unique == assets)) || problems="$problems $count listed, $unique distinct;"
  beside=$(ls -A "$work/out" | grep -vx report; find "$work/out/report" -name '*.tmp-*')
  [ -z "$beside" ] || problems="$problems left beside the report: $beside;"
  left=$(pgrep -f "$work/tree" | tr '\n' ' ')
  [ -z "$left" ] || problems="$problems processes left: $left;"
  [ -z "$problems" ] && correct=$((correct + 1))
  echo "run $run: exit $status, $seconds s, $(cat "$work/kills") workers killed, $crashed crashed${problems:+ -- WRONG:$problems}"
  rm -rf "$work/out"
done
echo "$correct of $runs runs correct ($assets assets each); exit statuses:$statuses; $total s in all"
