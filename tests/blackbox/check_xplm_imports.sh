#!/usr/bin/env bash
# Every XPLM function the plugin module imports must be one the real simulator exports: lin.xpl against the
# official Libraries/Lin/XPLM_64.so, win.xpl against Libraries/Win/XPLM_64.lib. Prints the import count.
#   check_xplm_imports.sh MODULE SDK_DIR      (SDK_DIR empty or absent: skipped, exit 77, with the reason)
set -euo pipefail
module=$1
sdk=${2:-}
if [ -z "$sdk" ] || [ ! -d "$sdk/Libraries" ]; then
  echo "SKIPPED: no official X-Plane SDK (expected at ../shared/xplane-sdk beside the project)"
  exit 77
fi
[ -f "$module" ] || { echo "FAIL: no plugin module at $module" >&2; exit 1; }

case "$module" in
  *.xpl)
    if head -c 2 "$module" | grep -q MZ; then
      objdump=x86_64-w64-mingw32-objdump
      nm=x86_64-w64-mingw32-nm
      command -v "$objdump" >/dev/null || { echo "FAIL: $objdump missing (Debian package binutils-mingw-w64-x86-64)" >&2; exit 1; }
      # The import table lists per DLL the imported names; keep those of XPLM_64.dll.
      imports=$("$objdump" -p "$module" | awk '/DLL Name:/ {dll=$3; next} dll=="XPLM_64.dll" && $NF ~ /^XPLM/ {print $NF}' | LC_ALL=C sort -u)
      official=$("$nm" "$sdk/Libraries/Win/XPLM_64.lib" 2>/dev/null | awk '$NF ~ /^__imp_XPLM/ {sub(/^__imp_/, "", $NF); print $NF}' | LC_ALL=C sort -u)
      library="Libraries/Win/XPLM_64.lib"
    else
      imports=$(nm -D --undefined-only "$module" | awk '$NF ~ /^XPLM/ {print $NF}' | LC_ALL=C sort -u)
      official=$(nm -D --defined-only "$sdk/Libraries/Lin/XPLM_64.so" | awk '$NF ~ /^XPLM/ {print $NF}' | LC_ALL=C sort -u)
      library="Libraries/Lin/XPLM_64.so"
    fi
    ;;
  *) echo "FAIL: $module is not a .xpl module" >&2; exit 1 ;;
esac

[ -n "$imports" ] || { echo "FAIL: $module imports no XPLM function at all" >&2; exit 1; }
[ -n "$official" ] || { echo "FAIL: no XPLM function found in $sdk/$library" >&2; exit 1; }
missing=$(LC_ALL=C comm -23 <(echo "$imports") <(echo "$official"))
if [ -n "$missing" ]; then
  echo "FAIL: $module imports XPLM functions that the real simulator does not provide ($library):" >&2
  echo "$missing" >&2
  exit 1
fi
echo "$(basename "$module"): $(echo "$imports" | wc -l) XPLM imports, all exported by the official $library"
