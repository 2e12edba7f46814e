#!/usr/bin/env bash
# Installs what is missing, builds everything from nothing (Linux, and Windows with mingw-w64) and runs all
# tests, the Windows build's under Wine among them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DTVO_WINDOWS_TESTS=ON
scripts/build-windows.sh build-win
ctest --test-dir build --output-on-failure -j "$(nproc)"
