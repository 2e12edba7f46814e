#!/usr/bin/env bash
# The Windows plugin in the Windows stand-in simulator under Wine must do what the Linux plugin does in the
# Linux one: the same summary and the same per-second trace on the demo packages, for the demo's scenarios.
#   check_windows_sim.sh LINUX_BUILD WINDOWS_BUILD EXAMPLES_ROOT
# The demo scenario runs a second time from a copy of the root whose path holds a space and a non-ASCII
# letter, as "C:\Users\Usuário\X-Plane 12\" does: the simulator hands the plugin its paths as UTF-8 text,
# which Windows would read in the ANSI code page if the plugin gave them to a file function as they are.
# Paths in the trace are compared with the root folder and the separator made alike ("Z:\..\" against
# "/../"); every number and every other field must be equal, with one exception: the harbour's cars. Their
# routes spawn at intervals with a random share drawn from the C library's rand(), whose sequence differs
# between glibc and the Windows C runtime, so their rows, the instance numbers they shift and the instance
# counts of the summary are left out (rows are compared without the instance number, in sorted order).
#
# The preview page (--html) of the demo and of the test airport comes from tarvelo-sim.exe too: its map (the
# packages, the airport and the objects at their size) must be the Linux page's, byte for byte.
#
# The plugin spreads its activation work (static objects, terrain probing, the start) over frames by one
# wall-clock budget for all packages, and Wine makes every probe several times slower: without a cost of
# their own, the Windows run would finish probing the demo a frame later. So both runs give each probe a
# cost (--probe-cost-us) far above that difference: a whole step of probing (100 m, of which over flat
# ground about ten samples are probed) is over the budget on both, so every frame's work ends with the first
# such step, and a shorter step ends it on both or on neither. On a busy machine either run may still finish a frame later; a pair that differs is therefore run
# again, up to five times; one exact match passes, and the last difference is shown otherwise.
set -euo pipefail
LIN_BUILD=$(realpath "$1")
WIN_BUILD=$(realpath "$2")
root=$(realpath "$3")
. "$(dirname "$0")/wine_env.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '0,47.30,8.40\n40,47.47,8.555\n80,47.60,8.70\n' >"$work/track.csv"
win_track=$(winpath "$work/track.csv")

scenario_args() {
  case $1 in
    demo) echo "--seconds 60 --set sim/cockpit2/radios/actuators/com1_frequency_hz=12345 --command tvo/ptt_for_lights@20
                --command tvo/ptt_for_lights@20.5 --command tvo/ptt_for_lights@21 --watch tvo/demo/harbour_lights" ;;
    valley) echo "--seconds 120 --fps 20 --at 47.465,8.555 --watch tvo/demo/valley_north_active" ;;
    track) echo "--seconds 100 --track TRACK --watch tvo/demo/railway_active" ;;
  esac
}
# Object paths: everything before "Custom Scenery" becomes ROOT, and backslashes become slashes; then the
# rows of randomly spawned objects go, and the instance numbers.
random_spawns='Tarvelo Demo Harbour/objects/car.obj'
normalize() {
  sed -E 's#[^,]*[/\\]Custom Scenery[/\\]#ROOT/Custom Scenery/#; s#\\#/#g' "$1" | grep -vF "$random_spawns" |
    awk -F, -v OFS=, '{$3=""; print}' | LC_ALL=C sort
}
summary() { tr -d '\r' <"$1" | grep -Ev '^instances_(created|destroyed):'; }

run_pair() {
  local name=$1 scenario=$2 run_root=$3 args
  args="$(scenario_args "$scenario") --probe-cost-us 1000"
  # shellcheck disable=SC2086
  "$LIN_BUILD/tarvelo-sim" --root "$run_root" --plugin "$LIN_BUILD/Tarvelo/64/lin.xpl" ${args//TRACK/$work/track.csv} \
    --trace "$work/$name-lin.csv" --log "$work/$name-lin.log" --summary >"$work/$name-lin.txt" 2>"$work/$name-lin.err" ||
    { cat "$work/$name-lin.err" >&2; echo "FAIL: the Linux run of $name failed" >&2; exit 1; }
  # shellcheck disable=SC2086
  wine "$WIN_BUILD/tarvelo-sim.exe" --root "$(winpath "$run_root")" ${args//TRACK/$win_track} \
    --trace "$(winpath "$work")\\$name-win.csv" --log "$(winpath "$work")\\$name-win.log" --summary >"$work/$name-win.txt" 2>"$work/$name-win.err" ||
    { cat "$work/$name-win.err" >&2; echo "FAIL: the Windows run of $name under Wine failed" >&2; exit 1; }
  summary "$work/$name-lin.txt" >"$work/$name-lin.sum"
  summary "$work/$name-win.txt" >"$work/$name-win.sum"
  cmp -s "$work/$name-lin.sum" "$work/$name-win.sum" &&
    cmp -s <(normalize "$work/$name-lin.csv") <(normalize "$work/$name-win.csv")
}

# One run each: the plugin's activation budget measures the stand-in's modelled costs, not this machine's
# wall time, so a loaded machine gives the same trace as a quiet one.
check() {
  local name=$1 scenario=$2 run_root=$3
  if ! run_pair "$name" "$scenario" "$run_root"; then
    echo "FAIL: the Windows run of $name differs from the Linux run" >&2
    diff "$work/$name-lin.sum" "$work/$name-win.sum" >&2 || true
    diff <(normalize "$work/$name-lin.csv") <(normalize "$work/$name-win.csv") | head -20 >&2 || true
    exit 1
  fi
  # The log names every package and file in Windows' '\' alone, as an author sees it in Explorer.
  local mixed
  mixed=$(tr -d '\r' <"$work/$name-win.log" | sed -nE 's/.*(TVO files for (sub )?package |In range of package )//p' |
    grep -F / || true)
  [ -z "$mixed" ] || { echo "FAIL: the Windows log of $name shows paths with '/':" >&2; echo "$mixed" | head -n 3 >&2; exit 1; }
  grep -qx 'misuses: 0' "$work/$name-win.sum" ||
    { echo "FAIL: the Windows run of $name broke a rule of the simulator's" >&2; cat "$work/$name-win.sum" >&2; exit 1; }
  echo "$name: summary and $(normalize "$work/$name-lin.csv" | wc -l) of $(wc -l <"$work/$name-lin.csv") trace rows equal"
}

for name in demo valley track; do
  check "$name" "$name" "$root"
done
utf8_root="$work/Usuário/X-Plane 12"
mkdir -p "$utf8_root"
cp -R "$root/." "$utf8_root/"
check demo-utf8 demo "$utf8_root"

airport_root=$(realpath "$(dirname "$0")/../data/preview/airport")
map_of() { tr -d '\r' <"$1" | sed -n '/^<svg id="map"/,/^<\/svg>/p'; }
for page_root in "$root" "$airport_root"; do
  "$LIN_BUILD/tarvelo-sim" --root "$page_root" --plugin "$LIN_BUILD/Tarvelo/64/lin.xpl" --seconds 20 \
    --html "$work/page-lin.html" >"$work/page-lin.txt" 2>&1 ||
    { cat "$work/page-lin.txt" >&2; echo "FAIL: the Linux run for the page of $page_root failed" >&2; exit 1; }
  wine "$WIN_BUILD/tarvelo-sim.exe" --root "$(winpath "$page_root")" --seconds 20 \
    --html "$(winpath "$work")\\page-win.html" >"$work/page-win.txt" 2>&1 ||
    { cat "$work/page-win.txt" >&2; echo "FAIL: tarvelo-sim.exe did not write the page of $page_root" >&2; exit 1; }
  [ -s "$work/page-win.html" ] || { echo "FAIL: tarvelo-sim.exe wrote no page for $page_root" >&2; exit 1; }
  map_of "$work/page-lin.html" >"$work/map-lin.svg"
  map_of "$work/page-win.html" >"$work/map-win.svg"
  [ -s "$work/map-lin.svg" ] && cmp -s "$work/map-lin.svg" "$work/map-win.svg" ||
    { echo "FAIL: the map of the Windows page of $page_root differs from the Linux page's" >&2;
      diff "$work/map-lin.svg" "$work/map-win.svg" | head -20 >&2; exit 1; }
  echo "page of $(basename "$page_root"): the map of tarvelo-sim.exe's $(stat -c %s "$work/page-win.html") bytes" \
    "equals the Linux page's ($(grep -c '<g class="runway"' "$work/map-win.svg") runways," \
    "$(grep -c '<rect class="footprint"' "$work/map-win.svg") footprints)"
  rm -f "$work/page-win.html"
done
