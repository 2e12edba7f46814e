#!/usr/bin/env bash
# The Mac half of the release package, checked as far as it can be without a Mac:
#  - Tarvelo/64/mac.xpl is a bundle and tools/mac/ holds executables, each holding x86_64 and arm64;
#  - mac.xpl exports exactly the five XPlugin* functions;
#  - every one needs libSystem only, and the plugin XPLM.framework under the name X-Plane's framework gives
#    itself: no other library, no C++ runtime library; memcpy and memset are the system's;
#  - every function the plugin imports from XPLM is one the official SDK headers declare (where the SDK lies
#    at ../shared/xplane-sdk beside the project);
#  - the minimum macOS of every slice is 11.0 or lower;
#  - every arm64 slice carries a code signature whose page hashes match its content (macOS runs no unsigned
#    arm64 code, and a binary changed after signing, e.g. stripped, is refused);
#  - given the two release build folders, the Mac build compiled the same sources as the Linux one.
#   check_mac.sh ZIP [LINUX_BUILD MAC_BUILD]
set -euo pipefail
zip=$(realpath "$1")
linux_build=${2:+$(realpath "$2")}
mac_build=${3:+$(realpath "$3")}
llvm=/usr/lib/llvm-14/bin
sdk=$(realpath -m "$(dirname "$0")/../../../shared/xplane-sdk")
xplm_name='@executable_path/../../../Resources/plugins/XPLM.framework/XPLM'
max_os=11.0
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in llvm-lipo llvm-nm llvm-objdump; do
  [ -x "$llvm/$tool" ] || fail "$llvm/$tool is missing (Debian package llvm-14; scripts/install-deps.sh)"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" 'Tarvelo/64/mac.xpl' 'tools/mac/*' -d "$work" 2>/dev/null ||
  fail "$zip holds no Tarvelo/64/mac.xpl or no tools/mac/ (the Mac half of the package)"
cd "$work"
plugin=Tarvelo/64/mac.xpl
tools=(tools/mac/tarvelo-lint tools/mac/tarvelo-converter tools/mac/tarvelo-generator)
for file in "${tools[@]}"; do
  [ -f "$file" ] || fail "the package has no $file"
done

# headers FILE ARCH: the slice's Mach-O load commands.
headers() { "$llvm/llvm-objdump" --macho --private-headers --arch="$2" "$1"; }
# u32 FILE OFFSET: a big-endian 32-bit number, as code signatures store them.
u32() { echo $((16#$(od -An -tx1 -j "$2" -N4 "$1" | tr -d ' \n'))); }
u8() { echo $((16#$(od -An -tx1 -j "$2" -N1 "$1" | tr -d ' \n'))); }

# The ad-hoc signature's code directory holds a SHA-256 hash of every page up to the signature itself.
check_signature() {
  local file=$1 slice=$work/slice dataoff blob count i type cd hash_offset slots limit hash_size hash_type page
  "$llvm/llvm-lipo" -thin arm64 "$file" -output "$slice"
  dataoff=$(headers "$slice" arm64 | awk '/cmd LC_CODE_SIGNATURE/ {s=1} s && $1=="dataoff" && !n++ {print $2}')
  [ -n "$dataoff" ] || fail "$file: its arm64 slice is not signed (no LC_CODE_SIGNATURE): Apple silicon refuses it"
  [ "$(u32 "$slice" "$dataoff")" = $((16#fade0cc0)) ] || fail "$file: arm64 signature is not a signature blob"
  count=$(u32 "$slice" $((dataoff + 8)))
  cd=""
  for ((i = 0; i < count; i++)); do
    type=$(u32 "$slice" $((dataoff + 12 + 8 * i)))
    [ "$type" = 0 ] && cd=$((dataoff + $(u32 "$slice" $((dataoff + 16 + 8 * i)))))
  done
  [ -n "$cd" ] && [ "$(u32 "$slice" "$cd")" = $((16#fade0c02)) ] || fail "$file: arm64 signature has no code directory"
  hash_offset=$(u32 "$slice" $((cd + 16)))
  slots=$(u32 "$slice" $((cd + 28)))
  limit=$(u32 "$slice" $((cd + 32)))
  hash_size=$(u8 "$slice" $((cd + 36)))
  hash_type=$(u8 "$slice" $((cd + 37)))
  page=$((1 << $(u8 "$slice" $((cd + 39)))))
  [ "$hash_type" = 2 ] && [ "$hash_size" = 32 ] || fail "$file: arm64 signature hashes are not SHA-256"
  [ "$limit" = "$dataoff" ] || fail "$file: arm64 signature covers $limit bytes, not all $dataoff before it"
  [ "$slots" = $(((limit + page - 1) / page)) ] || fail "$file: arm64 signature has $slots page hashes"
  rm -rf "$work/pages" && mkdir "$work/pages"
  head -c "$limit" "$slice" | split -b "$page" -a 6 -d - "$work/pages/p"
  (cd "$work/pages" && sha256sum p* | cut -d' ' -f1) >"$work/actual"
  od -An -v -tx1 -j $((cd + hash_offset)) -N $((slots * 32)) "$slice" | tr -d ' \n' | fold -w 64 >"$work/signed"
  echo >>"$work/signed"
  cmp -s "$work/actual" "$work/signed" ||
    fail "$file: arm64 signature does not match its content (changed after it was signed)"
}

for file in "$plugin" "${tools[@]}"; do
  archs=$("$llvm/llvm-lipo" -archs "$file" 2>/dev/null | xargs) || fail "$file is not a Mach-O file"
  [ "$(echo "$archs" | tr ' ' '\n' | LC_ALL=C sort | xargs)" = "arm64 x86_64" ] ||
    fail "$file holds '$archs', not both x86_64 and arm64"
  want_type=EXECUTE
  [ "$file" = "$plugin" ] && want_type=BUNDLE
  allowed="/usr/lib/libSystem.B.dylib"
  [ "$file" = "$plugin" ] && allowed+=" $xplm_name"
  for arch in x86_64 arm64; do
    header=$(headers "$file" $arch)
    type=$(awk '/filetype/ {getline; print; exit}' <<<"$header")
    grep -qw "$want_type" <<<"$type" ||
      fail "$file ($arch) is not an MH_$want_type"
    while read -r lib; do
      [[ " $allowed " == *" $lib "* ]] || fail "$file ($arch) needs $lib; only $allowed may be needed"
    done < <(awk '/cmd LC_LOAD(_WEAK)?_DYLIB|cmd LC_REEXPORT_DYLIB/ {s=1} s && $1=="name" {print $2; s=0}' <<<"$header")
    # The C library's own functions come from the system, not from a copy of compiler-rt linked in ahead of it.
    undefined=$("$llvm/llvm-nm" -m -u --arch=$arch "$file")
    for name in _memcpy _memset; do
      grep -q " $name (from libSystem)$" <<<"$undefined" ||
        fail "$file ($arch) does not take $name from libSystem: a copy linked into it stands in for the system's"
    done
    minos=$(awk '/cmd LC_BUILD_VERSION/ {s=1} s && $1=="minos" && !n++ {print $2}' <<<"$header")
    [ -n "$minos" ] || fail "$file ($arch) names no minimum macOS (LC_BUILD_VERSION)"
    [ "$(printf '%s\n%s\n' "$minos" "$max_os" | sort -V | tail -n 1)" = "$max_os" ] ||
      fail "$file ($arch) needs macOS $minos, newer than $max_os"
  done
  echo "$file: $archs, $(stat -c %s "$file") bytes, macOS $minos or newer, needs: $allowed"
done

# Exports and imports of the plugin, in both slices.
entry_points="_XPluginDisable _XPluginEnable _XPluginReceiveMessage _XPluginStart _XPluginStop"
for arch in x86_64 arm64; do
  exports=$("$llvm/llvm-nm" -gU --arch=$arch "$plugin" | awk '{print $NF}' | LC_ALL=C sort | xargs)
  [ "$exports" = "$entry_points" ] || fail "$plugin ($arch) exports '$exports', not exactly '$entry_points'"
  # "(undefined) external _XPLMDebugString (from XPLM)": the symbol and the library it is bound to.
  "$llvm/llvm-nm" -m -u --arch=$arch "$plugin" | awk '{lib = $NF; sub(/\)$/, "", lib); print $(NF - 2), lib}' \
    >"$work/undefined"
  odd=$(awk '($2 == "XPLM") != ($1 ~ /^_XPLM/) {print $1 " from " $2}' "$work/undefined")
  [ -z "$odd" ] || fail "$plugin ($arch) imports XPLM functions from elsewhere or others from XPLM: $odd"
  awk '$2 == "XPLM" {print substr($1, 2)}' "$work/undefined" | LC_ALL=C sort -u >"$work/imports-$arch"
  [ -s "$work/imports-$arch" ] || fail "$plugin ($arch) imports nothing from XPLM"
done
cmp -s "$work/imports-x86_64" "$work/imports-arm64" || fail "$plugin: its two slices import different XPLM functions"
imports=$(wc -l <"$work/imports-arm64")
if [ -d "$sdk/CHeaders/XPLM" ]; then
  missing=""
  while read -r name; do
    grep -qE "\b$name[[:space:]]*\(" "$sdk"/CHeaders/XPLM/*.h || missing+=" $name"
  done <"$work/imports-arm64"
  [ -z "$missing" ] || fail "$plugin imports XPLM functions the official SDK headers do not declare:$missing"
  echo "$plugin: exports the 5 entry points; $imports XPLM imports, all declared in the official SDK headers"
else
  echo "$plugin: exports the 5 entry points; $imports XPLM imports (no official SDK at $sdk: not held against it)"
fi

# The same sources on both systems: the files each build compiled, relative to its source folder.
sources() {
  local cache=$1/CMakeCache.txt build home
  build=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$cache")
  home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
  sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$1/compile_commands.json" |
    sed "s|^$build/|BUILD/|; s|^$home/||" | LC_ALL=C sort -u
}
if [ -n "$linux_build" ]; then
  [ -f "$linux_build/compile_commands.json" ] || fail "no compile_commands.json in the Linux build $linux_build"
  sources "$linux_build" >"$work/linux-sources"
  for arch in x86_64 arm64; do
    build=$mac_build/$arch
    [ -f "$build/compile_commands.json" ] || fail "no compile_commands.json in the Mac build $build"
    sources "$build" >"$work/mac-sources"
    if ! cmp -s "$work/linux-sources" "$work/mac-sources"; then
      diff "$work/linux-sources" "$work/mac-sources" | sed 's/^</  Linux only:/; s/^>/  Mac only:/' | grep only >&2 || true
      fail "the Mac build ($arch) compiled other sources than the Linux build"
    fi
  done
  echo "The Mac build compiled the same $(wc -l <"$work/linux-sources") sources as the Linux build"
fi
for file in "$plugin" "${tools[@]}"; do
  check_signature "$file"
done
echo "Every arm64 slice is signed, its signature matching its content"
echo "Mac half: OK"
