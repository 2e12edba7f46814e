#!/usr/bin/env bash
# Holds the plugin against the official X-Plane SDK where it lies beside the project (../shared/xplane-sdk,
# or the folder named by XPLANE_SDK): compiles the plugin's sources against the official headers instead of
# our own plugin/core/XPLMInterface.h (build folder build-sdk), and checks that every XPLM function the
# module imports is exported by the official Libraries/Lin/XPLM_64.so. The Windows side (win.xpl against
# XPLM_64.lib) is linked by scripts/build-windows.sh and checked by the Windows tests.
# Without the SDK it says so and does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
sdk=${XPLANE_SDK:-../shared/xplane-sdk}
if [ ! -d "$sdk/CHeaders/XPLM" ]; then
  echo "sdk-check: SKIPPED, no official X-Plane SDK at $sdk"
  exit 0
fi
sdk=$(realpath "$sdk")
cmake -S . -B build-sdk -G Ninja -DXPLANE_SDK_DIR="$sdk" -DTVO_BUILD_TESTS=OFF >/dev/null
cmake --build build-sdk -j "$(nproc)" --target tarvelo_plugin
echo "sdk-check: the plugin compiles against the official headers of $sdk"
tests/blackbox/check_xplm_imports.sh build-sdk/Tarvelo/64/lin.xpl "$sdk"
