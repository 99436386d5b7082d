#!/usr/bin/env bash
# Installs what is missing, builds every target once (the Check build: no
# optimisation, no debug information; the product, the tests and the
# benchmarks) and runs every test there, the server's and the client's views
# alike, and each benchmark once in its short form.
#   ./test.sh          into build-check; what CI runs, within its two-core budget
#   ./test.sh --asan   the same under AddressSanitizer, into build-asan (its tests
#                      take about twice as long: every test's server runs sanitized)
set -euo pipefail
cd "$(dirname "$0")"
dir=build-check
sanitize=(-DRAVELTO_SANITIZE=OFF)
case "${1:-}" in
  "") ;;
  --asan) dir=build-asan; sanitize=(-DRAVELTO_SANITIZE=ON -DRAVELTO_SANITIZERS=address) ;;
  *) echo "usage: $0 [--asan]" >&2; exit 2 ;;
esac
scripts/deps.sh --tests
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Check "${sanitize[@]}" -DRAVELTO_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
# The tests' folders live in memory when the machine has a memory file system:
# every shop a test sets up writes its database with fsync, and on a small
# machine's disk those waits are most of the run.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  # A short name: Chromium's socket path beneath a test's folder must stay within
  # the 108 bytes a Unix socket's address may have.
  TMPDIR="$(mktemp -d /dev/shm/rv.XXXXXX)"
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
fi
# Three tests a core: most of a test's time is spent waiting on its server or on its
# window's next frame, and on two cores three a core ends the run a quarter sooner.
jobs="$(( $(nproc) * 3 ))"
(cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 900)
