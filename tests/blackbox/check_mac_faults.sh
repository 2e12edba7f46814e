#!/usr/bin/env bash
# check_mac.sh refuses a Mac half with each of the faults it is there to catch: copies of a good package,
# each with one fault, must fail it with the reason named.
#   check_mac_faults.sh GOOD_ZIP
set -euo pipefail
good=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
llvm=/usr/lib/llvm-14/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
"$here/check_mac.sh" "$good" >/dev/null || fail "the package given is not good to begin with"

# Offset of the arm64 slice in a universal file.
slice_offset() {
  "$llvm/llvm-objdump" --macho --universal-headers "$1" | awk '/architecture arm64/ {s=1} s && $1=="offset" && !n++ {print $2}'
}
# Offset of the arm64 slice's LC_BUILD_VERSION: the load commands follow the 32-byte header, each cmdsize long.
build_version_offset() {
  "$llvm/llvm-objdump" --macho --private-headers --arch=arm64 "$1" |
    awk '$1=="cmd" {cmd=$2} $1=="cmdsize" {if (cmd=="LC_BUILD_VERSION" && !n++) print 32 + at; at += $2}'
}
poke() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

thin() { "$llvm/llvm-lipo" -thin arm64 tools/mac/tarvelo-lint -output lint && mv lint tools/mac/tarvelo-lint; }
changed_after_signing() { poke tools/mac/tarvelo-converter $(($(slice_offset tools/mac/tarvelo-converter) + 20000)) '\x01\x02\x03\x04'; }
cxx_runtime_dylib() { "$llvm/llvm-install-name-tool" -change /usr/lib/libSystem.B.dylib /usr/lib/libc++.1.dylib tools/mac/tarvelo-generator; }
xplm_by_other_name() {
  "$llvm/llvm-install-name-tool" -change '@executable_path/../../../Resources/plugins/XPLM.framework/XPLM' \
    '@rpath/XPLM.framework/Versions/C/XPLM' Tarvelo/64/mac.xpl
}
newer_macos() {
  local file=tools/mac/tarvelo-lint
  poke $file $(($(slice_offset $file) + $(build_version_offset $file) + 12)) '\x00\x00\x0d\x00'
}
undeclared_import() { sed -i 's/_XPLMDebugString\x00/_XPLMDebugStrinX\x00/' Tarvelo/64/mac.xpl; }
no_plugin() { rm Tarvelo/64/mac.xpl; }
missing_tool() { rm tools/mac/tarvelo-converter; }

# fault function | what check_mac.sh must say
cases=(
  "thin|tools/mac/tarvelo-lint holds 'arm64', not both x86_64 and arm64"
  "changed_after_signing|tools/mac/tarvelo-converter: arm64 signature does not match its content"
  "cxx_runtime_dylib|tools/mac/tarvelo-generator (x86_64) needs /usr/lib/libc++.1.dylib"
  "xplm_by_other_name|Tarvelo/64/mac.xpl (x86_64) needs @rpath/XPLM.framework/Versions/C/XPLM"
  "newer_macos|tools/mac/tarvelo-lint (arm64) needs macOS 13.0, newer than 11.0"
  "undeclared_import|XPLM functions the official SDK headers do not declare: XPLMDebugStrinX"
  "no_plugin|holds no Tarvelo/64/mac.xpl"
  "missing_tool|the package has no tools/mac/tarvelo-converter"
)
for entry in "${cases[@]}"; do
  name=${entry%%|*} want=${entry#*|}
  if [ "$name" = undeclared_import ] && [ ! -d "$here/../../../shared/xplane-sdk/CHeaders" ]; then
    echo "$name: skipped (no official SDK headers beside the project)"
    continue
  fi
  rm -rf "$work/stage" "$work/bad.zip" && mkdir "$work/stage"
  (cd "$work/stage" && unzip -q "$good" && $name && zip -qr "$work/bad.zip" .)
  if "$here/check_mac.sh" "$work/bad.zip" >/dev/null 2>"$work/err"; then
    fail "$name: check_mac.sh passed a package with that fault"
  fi
  grep -qF -- "$want" "$work/err" || fail "$name: check_mac.sh failed for another reason: $(cat "$work/err")"
  echo "$name: refused ($want)"
done
echo "check_mac.sh refuses each fault"
