#!/usr/bin/env bash
# Runs the built plugin in tarvelo-sim on the example X-Plane root for a simulated minute, as the demo does,
# and checks the run from the outside: a clean exit, no handle left behind, packages loaded and drawn, and
# a log whose plugin lines all have the exact "Tarvelo: <date> <time> [LEVEL] " form.
set -euo pipefail
sim=$1
plugin=$2
root=$3
shift 3  # what follows goes to tarvelo-sim as it is (an order of flight loops, say)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
# Three push-to-talk clicks on the harbour's frequency switch its lights to the low level.
"$sim" --root "$root" --plugin "$plugin" --seconds 60 --summary --log "$work/Log.txt" "$@" \
  --set sim/cockpit2/radios/actuators/com1_frequency_hz=12345 \
  --command tvo/ptt_for_lights@20 --command tvo/ptt_for_lights@20.5 --command tvo/ptt_for_lights@21 \
  --watch tvo/demo/harbour_lights --trace "$work/trace.csv" >"$work/out.txt" 2>"$work/err.txt" || status=$?
fail() { echo "FAIL: $*" >&2; echo "--- stdout"; cat "$work/out.txt"; echo "--- stderr"; cat "$work/err.txt";
         echo "--- log"; cat "$work/Log.txt" 2>/dev/null || true; exit 1; }

[ "$status" -eq 0 ] || fail "tarvelo-sim exited with $status"
value() { sed -n "s/^$1: //p" "$work/out.txt"; }
for key in packages instances_created instances_destroyed objects_loaded objects_unloaded flight_loops_live \
           handlers_live datarefs_registered leaks misuses; do
  [[ "$(value $key)" =~ ^[0-9]+$ ]] || fail "summary has no '$key: N' line"
done
[ "$(value leaks)" -eq 0 ] || fail "handles leaked after stop"
[ "$(value misuses)" -eq 0 ] || fail "the plugin broke a rule of the simulator's"
[ "$(value packages)" -ge 3 ] || fail "fewer than three packages loaded"
[ "$(value instances_created)" -gt 0 ] || fail "nothing was drawn"
[ "$(value instances_created)" -eq "$(value instances_destroyed)" ] || fail "instances created and destroyed differ"
[ "$(value objects_loaded)" -eq "$(value objects_unloaded)" ] || fail "objects loaded and unloaded differ"
[ "$(value flight_loops_live)" -gt 0 ] || fail "no flight loop was running"

[ -s "$work/Log.txt" ] || fail "empty log"
head -c 9 "$work/Log.txt" | grep -qx 'Tarvelo: ' || fail "the log does not start with a plugin line"
bad=$(grep '^Tarvelo: ' "$work/Log.txt" |
      grep -Ev '^Tarvelo: [01][0-9]/[0-3][0-9]/[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] \[(VERBOSE|INFO|WARNING|ERROR|FATAL)\] ' || true)
[ -z "$bad" ] || fail "log lines in the wrong form: $bad"
grep -q '\[INFO\] Starting Tarvelo v1.13.2 ' "$work/Log.txt" || fail "no start line"
grep -q '\[INFO\] In range of package ' "$work/Log.txt" || fail "no package activated"
! grep -Eq '\[(ERROR|FATAL)\] ' "$work/Log.txt" || fail "the demo logged errors"
grep -q ',instance,' "$work/trace.csv" || fail "the trace has no instance rows"
grep -qx '30.000,dataref,,tvo/demo/harbour_lights,,,,,,,1' "$work/trace.csv" || fail "the harbour lights did not come on"
! grep -q 'faulty simulator calls' "$work/err.txt" || fail "the plugin misused the simulator"
echo "demo ok: $(tr '\n' ' ' <"$work/out.txt")"
