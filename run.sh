#!/usr/bin/env bash
# Installs what is missing, builds, and starts the product: the desktop client,
# which starts its own server and, on its first start, imports the demo shop
# into that server's folder. `./run.sh --server` starts the server alone (for a
# machine without a display), with its data in ./data.
set -euo pipefail
cd "$(dirname "$0")"
mode="${1:-}"
if [ "$mode" != "--server" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display found (DISPLAY and WAYLAND_DISPLAY are empty), so the desktop client cannot open its window." >&2
  echo "run.sh: start the server alone instead:  ./run.sh --server" >&2
  exit 1
fi
if [ "$mode" = "--server" ]; then
  scripts/deps.sh --server-only
  RAVELTO_BUILD_CLIENT=OFF scripts/build.sh
else
  scripts/deps.sh
  scripts/build.sh
fi
if [ "$mode" = "--server" ] || [ ! -x build/client/ravelto ]; then
  scripts/first-run.sh
  exec build/server/ravelto-pos-server
fi
export RAVELTO_DEMO_SHOP="${RAVELTO_DEMO_SHOP:-1}"
exec build/client/ravelto
