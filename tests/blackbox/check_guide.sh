#!/usr/bin/env bash
# Every control file the authors' guide shows is loaded by the plugin in tarvelo-sim, as printed:
# - at the guide's airfield: the packages load without a warning or an error, every object of the example
#   is drawn, the preferences example is read, and three clicks on the frequency switch the lights on;
# - once more with every package's debug flag on: every line of every file is recognised (no line is
#   silently ignored), and the objects of both shores of the lake are drawn on a flight across it.
#   check_guide.sh TARVELO_SIM PLUGIN GUIDE.md
set -euo pipefail
sim=$1
plugin=$2
guide=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.out "$work"/*.err "$work"/*.log; do
    [ -f "$f" ] && { echo "--- $f"; cat "$f"; }
  done
  exit 1
}

root="$work/X-Plane"
mkdir -p "$root/Custom Scenery"
"$here/extract_guide.sh" "$guide" "$root" >"$work/files.txt" || fail "the guide's files could not be extracted"
for kind in Init.tvo Objects.tvo Datarefs.tvo PCL.tvo Packages.tvo Prefs.tvo; do
  grep -q "/$kind\$" "$work/files.txt" || fail "the guide shows no $kind"
done

# run NAME ARGS...: tarvelo-sim on the root, log and summary kept under NAME.
run() {
  local name=$1
  shift
  local status=0
  "$sim" --root "$root" --plugin "$plugin" --summary --log "$work/$name.log" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" || status=$?
  [ "$status" -eq 0 ] || fail "$name: tarvelo-sim exited with $status"
  ! grep -q 'faulty simulator calls' "$work/$name.err" || fail "$name: the plugin misused the simulator"
  [ "$(sed -n 's/^leaks: //p' "$work/$name.out")" = 0 ] || fail "$name: handles leaked"
  [ "$(sed -n 's/^misuses: //p' "$work/$name.out")" = 0 ] || fail "$name: the plugin broke a rule of the simulator's"
}
count() { grep -Ec "$1" "$2" || true; }

# At the airfield, as printed.
run airfield --at 46.91,7.50 --seconds 60 --trace "$work/airfield.csv" \
  --set sim/cockpit2/radios/actuators/com1_frequency_hz=12280 \
  --command tvo/ptt_for_lights@20 --command tvo/ptt_for_lights@20.5 --command tvo/ptt_for_lights@21 \
  --watch tvo/riverside/runway_lights
[ "$(sed -n 's/^packages: //p' "$work/airfield.out")" = 3 ] || fail "not all three packages of the guide loaded"
! grep -Eq '\[(WARNING|ERROR|FATAL)\] ' "$work/airfield.log" || fail "the guide's files give warnings or errors"
grep -q '\[INFO\] Using sim time\.$' "$work/airfield.log" || fail "the Prefs.tvo example was not read"
grep -q '\[INFO\] In range of package .*Tarvelo Guide Riverside[/\\] activating\.\.\.$' "$work/airfield.log" ||
  fail "the airfield did not activate"
for object in hangar windsock car fuel_truck engine coach; do
  grep -q ",instance,[^,]*,[^,]*objects[/\\]$object\.obj," "$work/airfield.csv" || fail "objects/$object.obj was not drawn"
done
grep -qx '30.000,dataref,,tvo/riverside/runway_lights,,,,,,,1' "$work/airfield.csv" ||
  fail "three clicks on 122.80 did not switch the runway lights on"

# Every package in debug mode: each line it reads is described in the log, so none can be ignored unseen.
while IFS= read -r init; do
  sed -i '1s/.*/1/' "$init"
done < <(find "$root/Custom Scenery" -name Init.tvo)
# Across the lake, from the west shore's area into the east shore's.
printf '0,46.675,7.62\n20,46.675,7.68\n' >"$work/track.csv"
run debug --track "$work/track.csv" --seconds 20 --trace "$work/debug.csv"
! grep -q 'Unknown command encountered' "$work/debug.log" || fail "an Objects.tvo line of the guide is not recognised"
lines() { find "$root" -name "$1" -print0 | xargs -0 cat | grep -Evc "$2" || true; }
# Datarefs.tvo and Objects.tvo: every line but comments and empty lines; PCL.tvo: every line; Init.tvo:
# every option line after the five fixed ones; Prefs.tvo: every line.
expect_equal() {
  [ "$1" -eq "$2" ] || fail "$3: $1 lines in the guide, $2 recognised"
}
expect_equal "$(lines Datarefs.tvo '^(#|$)')" \
  "$(count '\[INFO\] (DREF \(create|VALUE \(continous|CAP \(constrain|KEYFRAME \(keyframe|KV \(keyframe value)' \
    "$work/debug.log")" Datarefs.tvo
expect_equal "$(lines PCL.tvo '^$')" "$(count '\[INFO\] PCL ' "$work/debug.log")" PCL.tvo
options=$(find "$root/Custom Scenery" -name Init.tvo -print0 | xargs -0 -n1 tail -n +6 | grep -vc '^$' || true)
expect_equal "$options" \
  "$(count '\[INFO\] ( Objects have a priming time of| Package has an active dref of|Tarvelo: Minimum version met)' \
    "$work/debug.log")" "Init.tvo options"
expect_equal "$(lines Prefs.tvo '^$')" \
  "$(count '\[INFO\] (Using (sim|real) time\.|Using (persistent|temporary) object cache|Debug mode (in)?active)$' \
    "$work/debug.log")" Prefs.tvo
for object in boathouse boat pier; do
  grep -q ",instance,[^,]*,[^,]*objects[/\\]$object\.obj," "$work/debug.csv" || fail "objects/$object.obj was not drawn"
done
echo "guide ok: $(wc -l <"$work/files.txt") files; $(tr '\n' ' ' <"$work/airfield.out")"
