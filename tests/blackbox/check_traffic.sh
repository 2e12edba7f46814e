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

fail() { echo "FAIL: $*" >&2; exit 1; }

# run NAME INTO PREFS: runs the fixture root with the AI aircraft published INTO, that Prefs.tvo text.
run() {
  local name=$1 into=$2 prefs=$3 root="$work/$1"
  mkdir -p "$root"
  cp -r "$data/Custom Scenery" "$root/"
  if [ -n "$prefs" ]; then
    mkdir -p "$root/Resources/plugins/Tarvelo"
    printf '%s\n' "$prefs" >"$root/Resources/plugins/Tarvelo/Prefs.tvo"
  fi
  "$sim" --root "$root" --plugin "$plugin" --track "$data/flying.csv" --traffic "$data/ai-parked.csv" \
    --traffic-into "$into" --seconds 180 --summary \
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

for into in tcas multiplayer; do
  run "off-$into" "$into" ""
  run "on-$into" "$into" "AVOID,TRUE"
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
