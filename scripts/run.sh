#!/usr/bin/env bash
# Sets up, builds and opens the bundled sample model in ymdview.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
if [ -z "${DISPLAY:-}" ]; then
  echo "DISPLAY is not set: ymdview needs an X server. To try it without a screen:"
  echo "  xvfb-run -s '-screen 0 1024x768x24' build/bin/ymdview samples/models/walker.ymd"
  exit 0
fi
exec build/bin/ymdview samples/models/walker.ymd
