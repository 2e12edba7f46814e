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

fail() { echo "FAIL: $*" >&2; exit 1; }

# run NAME TRACK PREFS: runs the fixture root with that Prefs.tvo text (empty: none).
run() {
  local name=$1 track=$2 prefs=$3 root="$work/$1"
  mkdir -p "$root"
  cp -r "$data/Custom Scenery" "$root/"
  if [ -n "$prefs" ]; then
    mkdir -p "$root/Resources/plugins/Tarvelo"
    printf '%s\n' "$prefs" >"$root/Resources/plugins/Tarvelo/Prefs.tvo"
  fi
  "$sim" --root "$root" --plugin "$plugin" --track "$data/$track" --seconds 180 --summary \
    --log "$work/$name.log" --trace "$work/$name.csv" >"$work/$name.out" 2>&1 ||
    { cat "$work/$name.out"; fail "$name: tarvelo-sim failed"; }
  grep -qx 'leaks: 0' "$work/$name.out" || fail "$name: handles leaked"
  grep -qx 'misuses: 0' "$work/$name.out" || fail "$name: the plugin broke a rule of the simulator's"
}

# Per run: the closest any car came to the aircraft while it was on the ground at or near the spot (first
# 100 s), the most cars standing south of the spot at one time, the waiting rows, and the first second after
# the aircraft left (100 s) at which a car was within 10 m of the spot.
measure() {
  awk -F, '
    function metres(lat, lon, alat, alon) {
      dy = (lat - alat) * 111195.0; dx = (lon - alon) * 111195.0 * 0.68835
      return sqrt(dx * dx + dy * dy)
    }
    NR == 1 { closest = 1e9; through = -1; queue = 0; waiting = 0; next }
    $2 == "waiting" { waiting++; next }
    $2 != "instance" || $4 !~ /car\.obj$/ || $11 == "" { next }
    {
      t = $1 + 0
      alon = t <= 90 ? 7.5 : (t < 100 ? 7.5 + 0.004 * (t - 90) / 10 : 7.504)
      if (t <= 100) { d = metres($5, $6, 46.5, alon); if (d < closest) closest = d }
      if ($12 + 0 < 0.05 && $5 + 0 < 46.5) standing[t]++
      if (t > 100 && through < 0 && metres($5, $6, 46.5, 7.5) < 10) through = t
    }
    END {
      for (t in standing) if (standing[t] > queue) queue = standing[t]
      printf "%.1f %d %d %d\n", closest, queue, waiting, through
    }' "$work/$1.csv"
}

run off parked.csv ""
run avoid parked.csv "AVOID,TRUE"
run flying flying.csv "AVOID,TRUE"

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
