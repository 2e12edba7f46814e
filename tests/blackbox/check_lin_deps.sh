#!/usr/bin/env bash
# The plugin and the programs must run on other distributions than the build machine's: the C++ runtime is
# linked in, so their dynamic dependencies are only the C library's own shared objects (libc, libm, libdl,
# libpthread, the dynamic loader), and no versioned symbol of libstdc++ or libgcc_s is left. Prints, for
# each file, the highest GLIBC symbol version it needs (the oldest glibc it runs on); with --max-glibc, a
# higher one than that is a failure.
#   check_lin_deps.sh [--max-glibc X.Y] FILE...
set -euo pipefail
max=""
if [ "${1:-}" = "--max-glibc" ]; then
  max=$2
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: check_lin_deps.sh [--max-glibc X.Y] FILE..." >&2; exit 2; }
# Versions compared part by part: 2.4 is below 2.31.
version_le() { [ "$(printf '%s\n%s\n' "$1" "$2" | sort -t. -k1,1n -k2,2n -k3,3n | head -n 1)" = "$1" ]; }

status=0
for module in "$@"; do
  name=$(basename "$module")
  needed=$(objdump -p "$module" | awk '/NEEDED/ {print $2}')
  unexpected=$(echo "$needed" | grep -Ev '^(libc|libm|libdl|libpthread|ld-linux-x86-64)\.so' | grep . || true)
  if [ -n "$unexpected" ]; then
    echo "FAIL: $name depends on libraries a user's system may lack or hold in another version:" $unexpected >&2
    status=1
  fi
  if objdump -T "$module" | grep -Eq 'GLIBCXX_|CXXABI_|GCC_[0-9]'; then
    echo "FAIL: $name still needs versioned symbols of libstdc++ or libgcc_s:" >&2
    objdump -T "$module" | grep -E 'GLIBCXX_|CXXABI_|GCC_[0-9]' | head >&2
    status=1
  fi
  highest=$(objdump -T "$module" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' |
            sort -t. -k1,1n -k2,2n -k3,3n -u | tail -n 1)
  echo "$name: needs $(echo $needed | sed 's/ /, /g'); highest GLIBC symbol version GLIBC_$highest"
  if [ -n "$max" ] && ! version_le "$highest" "$max"; then
    echo "FAIL: $name needs GLIBC_$highest, above GLIBC_$max: it will not load on the systems with glibc $max" >&2
    objdump -T "$module" | grep -E "GLIBC_$highest[^.0-9]" | awk '{print "  " $NF " " $(NF-1)}' | head >&2
    status=1
  fi
done
exit $status
