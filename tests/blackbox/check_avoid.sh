#!/usr/bin/env bash
# A service road through the aircraft's parking spot (tests/data/sceneries/avoid), run in tarvelo-sim three
# times for 180 s: without AVOID the cars drive through the parked aircraft; with AVOID,TRUE in Prefs.tvo no
# car comes within 10 m of it while it stands there or taxis away, the cars queue, the trace marks them
# waiting, and once the aircraft has gone they drive through the spot; an aircraft 200 m above the road
# stops nothing. Prints the numbers of each run.
set -euo pipefail
sim=$1
plugin=$2
data=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/avoid_runs.sh"

run off "" --track "$data/parked.csv"
run avoid "AVOID,TRUE" --track "$data/parked.csv"
run flying "AVOID,TRUE" --track "$data/flying.csv"

read -r off_closest off_queue off_waiting _ <<<"$(measure off)"
read -r on_closest on_queue on_waiting on_through <<<"$(measure avoid)"
read -r fly_closest _ fly_waiting _ <<<"$(measure flying)"
echo "without AVOID: closest car ${off_closest} m from the parked aircraft, waiting rows ${off_waiting}"
echo "with AVOID: closest car ${on_closest} m, at most ${on_queue} cars standing in the queue," \
     "${on_waiting} waiting rows, first car through the spot ${on_through} s after start (aircraft gone at 100 s)"
echo "with AVOID, aircraft 200 m up: closest car ${fly_closest} m, waiting rows ${fly_waiting}"

awk -v d="$off_closest" 'BEGIN { exit !(d < 10) }' || fail "without AVOID no car drove through the spot"
[ "$off_waiting" -eq 0 ] || fail "without AVOID cars were marked waiting"
awk -v d="$on_closest" 'BEGIN { exit !(d >= 10) }' || fail "with AVOID a car came within 10 m of the aircraft"
[ "$on_queue" -ge 3 ] || fail "with AVOID no queue of three or more formed"
[ "$on_waiting" -gt 0 ] || fail "with AVOID the trace marks no car waiting"
[ "$on_through" -gt 100 ] || fail "with AVOID no car drove through the spot after the aircraft left"
awk -v d="$fly_closest" 'BEGIN { exit !(d < 10) }' || fail "an aircraft 200 m up stopped the cars"
[ "$fly_waiting" -eq 0 ] || fail "an aircraft 200 m up marked cars waiting"
grep -q "\[INFO\] Traffic stops for the user's aircraft" "$work/avoid.log" || fail "the preference is not logged"
echo "ok"
