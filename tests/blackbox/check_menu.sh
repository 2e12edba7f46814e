#!/usr/bin/env bash
# tarvelo-sim --menu "ITEM"@T: the service road of tests/data/sceneries/avoid with stopping off, switched on
# from the Plugins menu at 5 s while the first car is on its way. That car, loaded before the switch, stops
# for the parked aircraft and the trace marks it waiting (its object lists the waiting dataref, registered
# at start); nothing leaks, nothing breaks a rule. An item the menu does not have is exit 2 with the items
# it has.
set -euo pipefail
sim=$1
plugin=$2
data=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

root="$work/root"
mkdir -p "$root"
cp -r "$data/Custom Scenery" "$root/"
"$sim" --root "$root" --plugin "$plugin" --track "$data/parked.csv" --seconds 60 --summary \
  --menu "Stop for my aircraft@5" --log "$work/run.log" --trace "$work/run.csv" >"$work/run.out" 2>&1 ||
  { cat "$work/run.out"; fail "tarvelo-sim failed"; }
grep -qx 'leaks: 0' "$work/run.out" || fail "handles leaked"
grep -qx 'misuses: 0' "$work/run.out" || fail "the plugin broke a rule of the simulator's"

# The ids of the cars drawn before the switch, and of the cars marked waiting.
before=$(awk -F, '$2 == "instance" && $1 + 0 <= 5 && $4 ~ /car\.obj$/ { print $3 }' "$work/run.csv" | sort -u)
waiting=$(awk -F, '$2 == "waiting" { print $3 }' "$work/run.csv" | sort -u)
[ -n "$before" ] || fail "no car was on its way before the switch"
[ -n "$waiting" ] || fail "no car was marked waiting"
early=$(comm -12 <(echo "$before") <(echo "$waiting") | wc -l)
echo "cars before the switch: $(echo "$before" | wc -l), marked waiting: $(echo "$waiting" | wc -l)," \
     "of them on their way before the switch: $early"
[ "$early" -ge 1 ] || fail "no car loaded before the switch shows the waiting mark"

status=0
"$sim" --root "$root" --plugin "$plugin" --seconds 3 --menu "Stop for my plane@1" >"$work/bad.out" 2>&1 ||
  status=$?
[ "$status" -eq 2 ] || { cat "$work/bad.out"; fail "an unknown menu item gave exit $status, not 2"; }
grep -q 'menu item "Stop for my plane" is not in the Plugins menu' "$work/bad.out" ||
  { cat "$work/bad.out"; fail "the unknown item is not named"; }
grep -q '^  Tarvelo/Stop for my aircraft$' "$work/bad.out" ||
  { cat "$work/bad.out"; fail "the known items are not listed"; }
echo "ok"
