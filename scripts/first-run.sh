#!/usr/bin/env bash
# Prepares ./data for a server started from this folder (nothing to do yet).
set -euo pipefail
