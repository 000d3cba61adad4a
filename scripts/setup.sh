#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks and builds the toolset.
#   scripts/setup.sh [run|test]   (default: run)
# Uses apt only when a package is missing, and sudo only when not root.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-run}
packages=(g++ make cmake pkg-config libx11-dev libgl-dev libglx-dev libopengl-dev libgl1-mesa-dri libglx-mesa0
          libegl-dev libegl-mesa0 libpng-dev libassimp-dev libstb-dev libwebp-dev libgif-dev xvfb xauth
          nlohmann-json3-dev libmeshoptimizer-dev libssl-dev)
if [ "$mode" = test ]; then
  # llvm brings llvm-symbolizer: the sanitizers need it to match their
  # suppressions, and warn on the tested programs' standard error without it.
  packages+=(clang libclang-rt-14-dev llvm libgtest-dev libgmock-dev libbenchmark-dev libxtst-dev
             valgrind libc6-dbg binutils x11-utils xfonts-base chromium
             slurmctld slurmd slurm-client munge gltfpack)
  # Node runs the tests' outside references (browser driver, image comparer,
  # glTF validator); Debian's own only where the machine has none. Its
  # version is checked against the pinned packages below.
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

npm_pid=""
if [ "$mode" = test ]; then
  # One line naming the gap, before npm or a test fails inside a package.
  node tests/node/check_node_version.cjs
  # Pinned by the lock file; nothing downloads a browser (Debian's chromium is used).
  # It mostly waits on the network, so it runs while the build compiles.
  (cd tests/node && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error) &
  npm_pid=$!
fi

jobs=$(nproc)
if [ "$mode" = test ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYORVANE_BUILD_TESTS=ON -DYORVANE_BUILD_BENCH=ON
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYORVANE_BUILD_TESTS=OFF -DYORVANE_BUILD_BENCH=OFF
fi
cmake --build build -j"$jobs"
if [ -n "$npm_pid" ] && ! wait "$npm_pid"; then
  echo "setup: npm ci failed in tests/node" >&2
  exit 1
fi
