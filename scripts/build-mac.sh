#!/usr/bin/env bash
# Cross-builds the Mac plugin and programs into a build folder (default build-mac), without Apple's SDK:
#   Tarvelo/64/mac.xpl, tarvelo-lint, tarvelo-converter, tarvelo-generator, each a universal file holding
#   x86_64 (Intel Macs, and X-Plane under Rosetta) and arm64 (Apple silicon, ad-hoc signed by the linker,
#   as macOS runs no unsigned arm64 code).
# Each architecture is built in a folder of its own (BUILD_DIR/x86_64, BUILD_DIR/arm64) with
# cmake/macos-zig.cmake, and llvm-lipo joins the two. Zig comes from scripts/install-deps.sh
# (TVO_MAC_TOOLCHAIN, default /opt/tarvelo-mac-toolchain).
#   scripts/build-mac.sh [BUILD_DIR] [extra cmake options...]
#   scripts/build-mac.sh --tests [BUILD_DIR]   the whole test suite compiled and linked for arm64 Macs
#                                              (it cannot run here), in BUILD_DIR (default build-mac-tests)
set -euo pipefail
cd "$(dirname "$0")/.."
tests=0
if [ "${1:-}" = --tests ]; then
  tests=1
  shift
fi
dir=${1:-build-mac}
[ "$tests" = 0 ] || dir=${1:-build-mac-tests}
shift || true
lipo=/usr/lib/llvm-14/bin/llvm-lipo
[ -x "$lipo" ] || { echo "build-mac: $lipo is missing (Debian package llvm-14; scripts/install-deps.sh)" >&2; exit 1; }

configure_and_build() {
  local arch=$1
  shift
  cmake -S . -B "$dir/$arch" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/macos-zig.cmake" -DTVO_MAC_ARCH="$arch" \
    "$@" >/dev/null
  cmake --build "$dir/$arch" -j "$(nproc)" || {
    echo "build-mac: the $arch Mac build failed, as the compiler says above. It is clang 16 with LLVM's libc++" \
      "and the macOS C library (Zig 0.11): code that builds on Linux may miss an #include there, or use what" \
      "this libc++ lacks (floating-point std::from_chars). See docs/building-for-macos.md." >&2
    exit 1
  }
}

if [ "$tests" = 1 ]; then
  configure_and_build arm64 -DTVO_BUILD_TESTS=ON "$@"
  echo "build-mac: the test suite compiled and linked for arm64 Macs in $dir/arm64"
  exit 0
fi

configure_and_build x86_64 -DTVO_BUILD_TESTS=OFF "$@"
configure_and_build arm64 -DTVO_BUILD_TESTS=OFF "$@"
mkdir -p "$dir/Tarvelo/64"
for file in Tarvelo/64/mac.xpl tarvelo-lint tarvelo-converter tarvelo-generator; do
  "$lipo" -create "$dir/x86_64/$file" "$dir/arm64/$file" -output "$dir/$file"
done
