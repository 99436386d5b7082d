#!/usr/bin/env bash
# Configures and builds the product into ./build (incremental; ccache when present):
#   scripts/build.sh client   the desktop client with the server and setup tool it carries
#   scripts/build.sh server   the server and its setup tool alone (no Qt needed)
# The tests and benchmarks are not configured here: ./test.sh builds them.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  client) client=ON; targets=(ravelto) ;;
  server) client=OFF; targets=(ravelto-pos-server ravelto-pos-setup) ;;
  *) echo "usage: $0 client|server" >&2; exit 2 ;;
esac
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVELTO_BUILD_CLIENT=$client \
  -DRAVELTO_BUILD_TESTS=OFF -DRAVELTO_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target "${targets[@]}"
