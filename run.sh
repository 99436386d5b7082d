#!/usr/bin/env bash
# Installs what is missing, builds the product and starts it.
#   ./run.sh            the desktop client, which starts its own server and, on its
#                       first start, imports the demo shop into that server's folder
#   ./run.sh --server   the server alone (for a machine without a display), with its
#                       data in ./data
# Only the programs that start are built (into ./build); the tests and the
# benchmarks are built by ./test.sh.
set -euo pipefail
cd "$(dirname "$0")"
say() { echo "run.sh: $*"; }
mode="${1:-}"
case "$mode" in
  "" | --server) ;;
  *) echo "usage: $0 [--server]" >&2; exit 2 ;;
esac
if [ "$mode" != "--server" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  say "no display found (DISPLAY and WAYLAND_DISPLAY are empty), so the desktop client cannot open its window." >&2
  say "start the server alone instead:  ./run.sh --server" >&2
  exit 1
fi
port="${PORT:-3171}"
if [ "$mode" = "--server" ]; then
  say "checking the packages the server needs"
  scripts/deps.sh --server-only
  say "building the server and its setup tool into ./build (the first build takes several minutes)"
  scripts/build.sh server
  say "preparing ./data (the demo shop is imported on the first start)"
  scripts/first-run.sh
  say "starting the server: health http://127.0.0.1:$port/health, API http://127.0.0.1:$port/v1," \
      "kitchen display http://127.0.0.1:$port/kds (Ctrl-C stops it)"
  exec build/server/ravelto-pos-server
fi
say "checking the packages the desktop client and its server need"
scripts/deps.sh
say "building the desktop client and the server it carries into ./build (the first build takes many minutes)"
scripts/build.sh client
export RAVELTO_DEMO_SHOP="${RAVELTO_DEMO_SHOP:-1}"
say "starting the desktop client; it starts its own server on http://127.0.0.1:${RAVELTO_SERVER_PORT:-3171}" \
    "and shows the sign-in page (demo shop PINs: owner 1111, manager 2222, cashier 3333)"
exec build/client/ravelto
