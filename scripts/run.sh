#!/usr/bin/env bash
# Sets up, builds and opens the bundled sample texture in ytxview.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
if [ -z "${DISPLAY:-}" ]; then
  echo "DISPLAY is not set: ytxview needs an X server. To try it without a screen:"
  echo "  xvfb-run -s '-screen 0 1024x768x24' build/bin/ytxview samples/sample.ytx"
  exit 0
fi
exec build/bin/ytxview samples/sample.ytx
