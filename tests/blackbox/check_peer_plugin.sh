#!/usr/bin/env bash
# Our own plugin in the manner of X-Plane 11 (tests/peer_plugin) run beside Tarvelo on the demo: both get
# their own ids and their messages (102 and 103 before 104), the trace shows the car the peer draws going
# round the aircraft as plugin 2, the summary gives each plugin's leaks and misuses (none), and a second
# --plugin naming the same file loads it once. With --no-peers nothing but Tarvelo runs, as ever; and
# --compare-peer refuses a root without GroundTraffic beside a conversion.
set -euo pipefail
sim=$1
plugin=$2
peer=$3
root=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

"$sim" --root "$root" --plugin "$plugin" --plugin "$peer" --plugin "$peer" --seconds 5 --summary \
  --log "$work/log.txt" --trace "$work/trace.csv" >"$work/out.txt" 2>"$work/err.txt" ||
  { cat "$work/out.txt" "$work/err.txt"; fail "tarvelo-sim failed"; }
cat "$work/out.txt"
grep -qx 'leaks: 0' "$work/out.txt" || fail "handles leaked"
grep -qx 'misuses: 0' "$work/out.txt" || fail "a plugin broke a rule of the simulator's"
grep -qx 'plugin 1: Tarvelo v[0-9.]* (tarvelo.scenery.plugin), leaks 0, misuses 0 (handles 0, objects 0, escaped exceptions 0)' \
  "$work/out.txt" || fail "no line of Tarvelo's own in the summary"
grep -qx 'plugin 2: Tarvelo Test Peer (tarvelo.test.peer), leaks 0, misuses 0 (handles 0, objects 0, escaped exceptions 0)' \
  "$work/out.txt" || fail "no line of the peer's own in the summary"
[ "$(grep -c '^plugin ' "$work/out.txt")" -eq 2 ] || fail "the peer named twice was loaded twice"

grep -q "TestPeer: started as plugin 2 from $peer\$" "$work/log.txt" || fail "the peer does not know its id and path"
grep -q 'TestPeer: 1 of 20 aircraft, the user.s Cessna_172SP.acf, 10 gear legs' "$work/log.txt" ||
  fail "the peer did not read the aircraft list and the gear"
messages=$(grep -o 'TestPeer: message [0-9]* from 0' "$work/log.txt" | awk '{print $3}' | tr '\n' ' ')
[ "$messages" = "102 103 104 " ] || fail "the peer got the messages '$messages'"

# The car is drawn every second, 20 m from the aircraft, a tenth of the circle further every half second.
awk -F, '
  $2 != "drawn" { next }
  $3 != 2 || $4 !~ /car\.obj$/ || $11 != "tarvelo.test.peer" { print "FAIL: a drawn row not of the peer: " $0; bad = 1 }
  { rows++; heading[rows] = $8 }
  END {
    if (rows != 5) { print "FAIL: " rows " drawn rows, not 5"; exit 1 }
    for (i = 2; i <= rows; i++) {
      turn = (heading[i] - heading[i - 1] + 360) % 360
      if (turn < 71.9 || turn > 72.1) { print "FAIL: the car turned " turn " degrees in a second"; exit 1 }
    }
    exit bad
  }' "$work/trace.csv"

# Without the peers' plugins, only Tarvelo: the summary as it has always been.
"$sim" --root "$root" --plugin "$plugin" --seconds 1 --summary --no-peers >"$work/alone.txt" 2>&1 ||
  fail "tarvelo-sim --no-peers failed"
! grep -q '^plugin ' "$work/alone.txt" || fail "a run of Tarvelo alone lists plugins"
# The comparison needs a package carrying GroundTraffic beside its conversion: the demo has none, and
# --no-peers would leave GroundTraffic out. Both are a bad command line (exit 2) with the reason, and no run.
expect_refusal() {
  local reason=$1
  shift
  local status=0
  "$sim" --root "$root" --plugin "$plugin" --seconds 1 --compare-peer "$work/compare.txt" "$@" \
    >"$work/refused.txt" 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "--compare-peer $* exited with $status, not 2"
  grep -q "^tarvelo-sim: --compare-peer.*$reason" "$work/refused.txt" || fail "no reason: $(cat "$work/refused.txt")"
  [ ! -e "$work/compare.txt" ] || fail "a refused comparison wrote its file"
}
expect_refusal "no package in .* carries both a GroundTraffic.txt and a plugin"
expect_refusal "cannot go with --no-peers" --no-peers
echo "OK"
