#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

SERVER_PKGS=(build-essential cmake ninja-build pkg-config ccache git openssl tzdata
  libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libssl-dev libcrypt-dev libphonenumber-dev
  libzip-dev libpugixml-dev libcurl4-openssl-dev libavahi-client-dev libbrotli-dev zlib1g-dev
  libxlsxwriter-dev sqlite3 libboost-dev)
CLIENT_PKGS=(qt6-base-dev qt6-declarative-dev qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qttest qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel qt6-connectivity-dev qt6-multimedia-dev
  libqt6sql6-sqlite libzint-dev libqrencode-dev libgl-dev xvfb xauth fonts-dejavu-core poppler-utils libcups2-dev)
# Only the tests and benchmarks need these: GoogleTest; the kitchen display page is checked
# in a headless browser, the pairing QR code is read back with zbarimg, and the server's
# benchmarks load it with wrk.
TEST_PKGS=(libgtest-dev libgmock-dev chromium zbar-tools wrk)

want=("${SERVER_PKGS[@]}")
if [ "${1:-}" != "--server-only" ]; then want+=("${CLIENT_PKGS[@]}"); fi
if [ "${1:-}" = "--tests" ]; then want+=("${TEST_PKGS[@]}"); fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
