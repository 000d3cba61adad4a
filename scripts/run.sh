#!/usr/bin/env bash
# Sets up, builds and shows the bundled walker model: in ymdview on your X
# display, or, without a display, rendered offscreen to a PNG by ymdtool.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
if [ -z "${DISPLAY:-}" ]; then
  out="$PWD/build/walker.png"
  build/bin/ymdtool render samples/models/walker.ymd "$out" --hud
  echo "DISPLAY is not set, so the walker was rendered without a window, as ymdview shows it:"
  echo "  $out"
  echo "To open the viewer itself without a screen:"
  echo "  xvfb-run -s '-screen 0 1024x768x24' build/bin/ymdview samples/models/walker.ymd"
  exit 0
fi
exec build/bin/ymdview samples/models/walker.ymd
