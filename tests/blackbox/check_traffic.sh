#!/usr/bin/env bash
# The service road of tests/data/sceneries/avoid with the user's aircraft 200 m above it and an AI aircraft
# parked on the road (ai-parked.csv) published as X-Plane's TCAS targets, then in its multiplayer slots: with
# AVOID,TRUE no car comes within 10 m of it while it stands there or taxis away, the cars queue, the trace
# marks them waiting, and once it has gone they drive through the spot; without AVOID they drive through it.
# A --traffic-into without --traffic, and a traffic file of a row it cannot read, are refused.
set -euo pipefail
sim=$1
plugin=$2
data=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/avoid_runs.sh"

for into in tcas multiplayer; do
  traffic=(--track "$data/flying.csv" --traffic "$data/ai-parked.csv" --traffic-into "$into")
  run "off-$into" "" "${traffic[@]}"
  run "on-$into" "AVOID,TRUE" "${traffic[@]}"
  read -r off_closest _ off_waiting _ <<<"$(measure "off-$into")"
  read -r on_closest on_queue on_waiting on_through <<<"$(measure "on-$into")"
  echo "$into, without AVOID: closest car ${off_closest} m from the AI aircraft, waiting rows ${off_waiting}"
  echo "$into, with AVOID: closest car ${on_closest} m, at most ${on_queue} cars standing in the queue," \
       "${on_waiting} waiting rows, first car through the spot ${on_through} s after start (gone at 100 s)"
  awk -v d="$off_closest" 'BEGIN { exit !(d < 10) }' || fail "$into: without AVOID no car drove through"
  [ "$off_waiting" -eq 0 ] || fail "$into: without AVOID cars were marked waiting"
  awk -v d="$on_closest" 'BEGIN { exit !(d >= 10) }' || fail "$into: a car came within 10 m of the aircraft"
  [ "$on_queue" -ge 3 ] || fail "$into: no queue of three or more formed"
  [ "$on_waiting" -gt 0 ] || fail "$into: the trace marks no car waiting"
  [ "$on_through" -gt 100 ] || fail "$into: no car drove through the spot after the aircraft left"
done

if "$sim" --root "$work/on-tcas" --plugin "$plugin" --traffic-into tcas >"$work/into.out" 2>&1; then
  fail "--traffic-into without --traffic was accepted"
fi
grep -q -- "--traffic-into needs --traffic" "$work/into.out" || { cat "$work/into.out"; fail "no reason given"; }
printf '0,AI1,46.5,7.5,90,0\n5,AI1,46.5,7.5,90,-3\n' >"$work/bad.csv"
if "$sim" --root "$work/on-tcas" --plugin "$plugin" --traffic "$work/bad.csv" >"$work/bad.out" 2>&1; then
  fail "a negative height in the traffic file was accepted"
fi
grep -q "bad.csv:2: the height above the ground" "$work/bad.out" || { cat "$work/bad.out"; fail "no line named"; }
echo "ok"
