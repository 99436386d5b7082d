#!/usr/bin/env bash
# Configures and builds into ./build (incremental; ccache when present).
set -euo pipefail
cd "$(dirname "$0")/.."
client=ON
[ "${RAVELTO_BUILD_CLIENT:-ON}" = "OFF" ] && client=OFF
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVELTO_BUILD_CLIENT=$client >/dev/null
cmake --build build -j "$(nproc)"
