#!/usr/bin/env bash
# lin.xpl must load on other distributions than the build machine's: the C++ runtime is linked in, so its
# dynamic dependencies are only the C library and its companions. Prints them and the highest GLIBC symbol
# version the module needs (the oldest glibc it runs on).
set -euo pipefail
module=$1
needed=$(objdump -p "$module" | awk '/NEEDED/ {print $2}')
echo "dynamic dependencies of $(basename "$module"): $(echo $needed)"
unexpected=$(echo "$needed" | grep -Ev '^(libc|libm|libdl|libpthread|librt|ld-linux-x86-64)\.so' || true)
if [ -n "$unexpected" ]; then
  echo "FAIL: $module depends on libraries a user's system may lack or hold in another version:" >&2
  echo "$unexpected" >&2
  exit 1
fi
if objdump -T "$module" | grep -Eq 'GLIBCXX_|CXXABI_|GCC_[0-9]'; then
  echo "FAIL: $module still needs versioned symbols of libstdc++ or libgcc_s:" >&2
  objdump -T "$module" | grep -E 'GLIBCXX_|CXXABI_|GCC_[0-9]' | head >&2
  exit 1
fi
highest=$(objdump -T "$module" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -t. -k1,1n -k2,2n -k3,3n -u | tail -1)
echo "highest GLIBC symbol version needed: GLIBC_$highest"
