#!/usr/bin/env bash
# Prepares ./data for a server started from this folder: on the first start,
# when no account is configured yet, the demo shop is imported so staff can sign
# in without a cloud account (see the README for its PINs).
set -euo pipefail
cd "$(dirname "$0")/.."
build/server/ravelto-pos-setup --dir . --if-unconfigured --import server/demo/demo-account.json
