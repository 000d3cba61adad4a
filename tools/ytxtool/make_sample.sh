#!/bin/sh
# Regenerates samples/sample.ytx: make_sample_frames draws the frames and
# ytxtool encodes them at 10 fps with 8-bit alpha. The pixels are the same on
# every run; the stored bytes differ because every file gets a fresh key.
#   tools/ytxtool/make_sample.sh [BUILD_DIR]    (default: build)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "${1:-$root/build}" && pwd)/bin
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
"$bin/make_sample_frames" "$frames"
mkdir -p "$root/samples"
"$bin/ytxtool" encode --fps 10 "$root/samples/sample.ytx" "$frames"/frame*.png
