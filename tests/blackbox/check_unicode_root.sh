#!/usr/bin/env bash
# The demo from the X-Plane folder of a user whose name the Windows code page cannot hold, with the harbour
# package renamed likewise: ".../Ольга Ω/X-Plane 12/Custom Scenery/Zürich Ω Harbour/". The simulator hands
# out legacy paths (on Windows backslashes and the ANSI code page, where both names turn into '?') until the
# plugin asks for native ones, so the run shows whether it asks: the harbour's objects drawn, from its folder
# and from its library, no Error line, no handle left and no faulty simulator call. tarvelo-sim runs from a
# folder other than the root, as X-Plane may, so that a library path read against the working folder shows
# too.
#   check_unicode_root.sh EXAMPLES_ROOT LINUX_BUILD              the Linux plugin
#   check_unicode_root.sh EXAMPLES_ROOT LINUX_BUILD WIN_BUILD    the Windows plugin under Wine as well
set -euo pipefail
examples=$(realpath "$1")
LIN_BUILD=$(realpath "$2")
WIN_BUILD=${3:+$(realpath "$3")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/Ольга Ω/X-Plane 12"
harbour="Zürich Ω Harbour"
mkdir -p "$root" "$work/elsewhere"
cp -R "$examples/." "$root/"
mv "$root/Custom Scenery/Tarvelo Demo Harbour" "$root/Custom Scenery/$harbour"
# The harbour's centre: the first package in name order is another one now.
args=(--at 47.465,8.555 --seconds 60 --summary)

check_run() {
  local name=$1 status=$2 out="$work/$1.txt" err="$work/$1.err" log="$work/$1.log" trace="$work/$1.csv"
  fail() { echo "FAIL ($name): $*" >&2; echo "--- stdout"; cat "$out"; echo "--- stderr"; cat "$err";
           echo "--- log"; cat "$log" 2>/dev/null || true; exit 1; }
  [ "$status" -eq 0 ] || fail "tarvelo-sim exited with $status"
  value() { tr -d '\r' <"$out" | sed -n "s/^$1: //p"; }
  [ "$(value leaks)" = 0 ] || fail "handles leaked after stop"
  [ "$(value misuses)" = 0 ] || fail "the plugin broke a rule of the simulator's"
  [ "$(value objects_loaded)" -gt 0 ] || fail "no object was loaded"
  ! grep -Eq '\[(ERROR|FATAL)\] ' "$log" || fail "the run logged errors"
  # Traced object paths, with Windows' separators made '/': one from the package folder, one from its library.
  tr '\\' '/' <"$trace" >"$trace.slashes"
  for object in crane.obj ferry.obj; do
    grep -q ",instance,[0-9]*,[^,]*/$harbour/objects/$object," "$trace.slashes" ||
      fail "no instance of $harbour/objects/$object in the trace"
  done
  echo "$name ok: $(tr -d '\r' <"$out" | tr '\n' ' ')"
}

status=0
(cd "$work/elsewhere" && "$LIN_BUILD/tarvelo-sim" --root "$root" --plugin "$LIN_BUILD/Tarvelo/64/lin.xpl" \
  "${args[@]}" --log "$work/linux.log" --trace "$work/linux.csv" >"$work/linux.txt" 2>"$work/linux.err") ||
  status=$?
check_run linux "$status"

if [ -n "$WIN_BUILD" ]; then
  . "$(dirname "$0")/wine_env.sh"
  status=0
  (cd "$work/elsewhere" && wine "$WIN_BUILD/tarvelo-sim.exe" --root "$(winpath "$root")" "${args[@]}" \
    --log "$(winpath "$work")\\windows.log" --trace "$(winpath "$work")\\windows.csv" \
    >"$work/windows.txt" 2>"$work/windows.err") || status=$?
  check_run windows "$status"
fi
