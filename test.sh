#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then builds the
# server alone with AddressSanitizer and UndefinedBehaviorSanitizer and runs its
# tests again there.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh --tests
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
jobs="$(( $(nproc) * 2 ))"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRAVELTO_BUILD_CLIENT=OFF -DRAVELTO_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$(nproc)"
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 600 -L server)
