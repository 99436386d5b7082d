#!/usr/bin/env bash
# Installs what is missing, builds everything once with AddressSanitizer (the
# Check build: -O1, no debug information, no benchmarks) and runs every test
# there, the server's and the client's views alike.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh --tests
cmake -S . -B build-check -G Ninja -DCMAKE_BUILD_TYPE=Check -DRAVELTO_SANITIZE=ON \
  -DRAVELTO_SANITIZERS=address -DRAVELTO_BUILD_BENCH=OFF >/dev/null
cmake --build build-check -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
jobs="$(( $(nproc) * 2 ))"
(cd build-check && ctest --output-on-failure -j "$jobs" --timeout 900)
