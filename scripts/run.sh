#!/usr/bin/env bash
# Sets up, builds and shows the bundled sample.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
exec build/bin/ytxtool info samples/sample.ytx
