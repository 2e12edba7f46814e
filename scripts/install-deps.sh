#!/usr/bin/env bash
# Installs what building and testing need from Debian's packages (run as root). Does nothing when all is there.
set -euo pipefail

# mingw-w64 cross-builds the Windows plugin and programs; Wine runs them in the tests. chromium and
# imagemagick: the preview page's test opens it in a headless browser and reads its screenshot. debootstrap
# makes the Debian 11 root the release's Linux half is built in (scripts/buildroot.sh).
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
          librapidxml-dev locales zip unzip g++-mingw-w64-x86-64-posix mingw-w64-tools
          binutils-mingw-w64-x86-64 wine wine64 chromium imagemagick debootstrap)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}; run this as root to install them." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A decimal-comma locale, so the tests can show that numbers in files are read the same under it.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [ "$(id -u)" -eq 0 ] && [ -f /etc/locale.gen ]; then
    sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null 2>&1 || true
  fi
fi
