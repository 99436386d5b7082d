#!/usr/bin/env bash
# Installs what is missing, builds, and starts the product: the desktop client,
# which starts its own server. `./run.sh --server` starts the server alone
# (for a machine without a display), with its data in ./data.
set -euo pipefail
cd "$(dirname "$0")"
mode="${1:-}"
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
exec build/client/ravelto
