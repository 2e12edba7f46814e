#!/usr/bin/env bash
# The Debian 11 (bullseye) build root in which the release's Linux half is built, so that lin.xpl and the
# tools need no newer C library than glibc 2.31 (Debian 11, Ubuntu 20.04, Mint 20 and every later system).
# Binaries bind to the GLIBC symbol versions of the machine they are linked on, and the static libstdc++ and
# libgcc they carry were built against that machine's C library too: only an older system gives an older
# floor.
#
#   scripts/buildroot.sh ensure               make the root when it is missing (debootstrap; needs root and
#                                             the Debian mirror), update it when the package list changed
#   scripts/buildroot.sh run DIR CMD [ARG...] run CMD inside the root, with DIR (a source tree) at /src and
#                                             /src as the working folder
#   scripts/buildroot.sh path                 print where the root lies
#
# The root lies outside the repository, in $TVO_BUILDROOT_CACHE (default /var/cache/tarvelo/bullseye-root),
# and is kept between runs. The mirror is the first Debian one the machine's own APT sources name (or
# $TVO_DEBIAN_MIRROR, default http://deb.debian.org/debian). A run mounts /proc, /dev and the source tree in a
# mount namespace of its own: whatever way the command ends, the mounts go with it and nothing stays mounted.
set -euo pipefail

root=${TVO_BUILDROOT_CACHE:-/var/cache/tarvelo/bullseye-root}
suite=bullseye
# What the release build needs (GCC 10, CMake 3.18, rapidxml), ccache to make repeated builds cheap, and
# what the package checks run inside the root (bash and coreutils come with every root).
packages=(g++ make cmake ninja-build librapidxml-dev ccache diffutils unzip)

die() { echo "buildroot: $*" >&2; exit 1; }

mirror() {
  if [ -n "${TVO_DEBIAN_MIRROR:-}" ]; then
    echo "$TVO_DEBIAN_MIRROR"
    return
  fi
  local found
  found=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null |
    grep -Eo 'https?://[^ ]*/debian/?( |$)' | grep -v security | head -n 1 | tr -d ' ' || true)
  echo "${found:-http://deb.debian.org/debian}"
}

stamp() { printf '%s\n' "$suite" "${packages[@]}"; }

make_root() {
  [ "$(id -u)" -eq 0 ] || die "making the root at $root needs root (debootstrap and chroot)"
  command -v debootstrap >/dev/null || die "debootstrap is missing (scripts/install-deps.sh installs it)"
  local url fresh
  url=$(mirror)
  mkdir -p "$(dirname "$root")"
  fresh="$root.new.$$"
  rm -rf "$fresh"
  echo "buildroot: making the Debian 11 root at $root from $url (once; takes a few minutes)" >&2
  local list
  list=$(IFS=,; echo "${packages[*]}")
  if ! debootstrap --variant=minbase --include="$list" "$suite" "$fresh" "$url" >"$fresh.log" 2>&1; then
    tail -n 20 "$fresh.log" >&2
    local last
    last=$(grep -v '^ *$' "$fresh.log" | tail -n 1)
    rm -rf "$fresh" "$fresh.log"
    die "debootstrap of $suite from $url failed: $last"
  fi
  rm -f "$fresh.log"
  rm -rf "$fresh/var/cache/apt/archives/"*.deb
  mkdir -p "$fresh/src"
  stamp >"$fresh/etc/tarvelo-buildroot"
  rm -rf "$root"
  mv "$fresh" "$root"
}

# A root made for an older package list gets what it lacks.
update_root() {
  [ "$(id -u)" -eq 0 ] || die "updating the root at $root needs root"
  echo "buildroot: installing what the root at $root lacks of: ${packages[*]}" >&2
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  local log="$root.update.log"
  if ! { in_root / apt-get update -qq &&
         in_root / env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${packages[@]}" &&
         in_root / apt-get clean; } >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    die "installing the build packages inside $root failed (log above)"
  fi
  rm -f "$log"
  stamp >"$root/etc/tarvelo-buildroot"
}

ensure() {
  mkdir -p "$(dirname "$root")" || die "cannot create $(dirname "$root")"
  exec 9>"$root.lock" || die "cannot create $root.lock"
  flock 9
  if [ ! -f "$root/etc/tarvelo-buildroot" ]; then
    make_root
  elif [ "$(cat "$root/etc/tarvelo-buildroot")" != "$(stamp)" ]; then
    update_root
  fi
  flock -u 9
}

# in_root DIR CMD...: CMD inside the root, DIR at /src, in a private mount namespace.
in_root() {
  [ "$(id -u)" -eq 0 ] || die "running inside the root needs root (chroot)"
  [ -d "$root/src" ] || die "no build root at $root (scripts/buildroot.sh ensure makes it)"
  local dir
  dir=$(realpath "$1")
  shift
  unshare --mount --propagation private -- /bin/bash -euc '
    root=$1 dir=$2
    shift 2
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --bind "$dir" "$root/src"
    cd "$root/src"
    exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
      LANG=C.UTF-8 TERM=dumb /bin/bash -c "cd /src && exec \"\$@\"" in-root "$@"
  ' in-root-ns "$root" "$dir" "$@"
}

case "${1:-}" in
  ensure) ensure ;;
  run)
    [ $# -ge 3 ] || die "usage: scripts/buildroot.sh run DIR CMD [ARG...]"
    shift
    in_root "$@"
    ;;
  path) echo "$root" ;;
  *) die "usage: scripts/buildroot.sh ensure | run DIR CMD [ARG...] | path" ;;
esac
