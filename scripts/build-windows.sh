#!/usr/bin/env bash
# Cross-compiles the Windows plugin and programs with mingw-w64 into a build folder (default build-win):
#   Tarvelo/64/win.xpl, tarvelo-generator.exe, tarvelo-converter.exe, and the stand-in simulator as
#   XPLM_64.dll with tarvelo-sim.exe. All are linked statically: no MinGW DLL must lie beside them.
#   scripts/build-windows.sh [BUILD_DIR] [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-win}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/mingw-w64.cmake" -DTVO_BUILD_TESTS=OFF "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
