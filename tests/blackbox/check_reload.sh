#!/usr/bin/env bash
# Runs the built plugin in tarvelo-sim on a copy of the example X-Plane root with RELOAD,TRUE, moves the
# harbour tug's loop 0.01 degrees north in Objects.tvo at 8 s with --edit, and checks from the outside that
# the package is reloaded and that the trace shows the tug on its old loop before and on the new one after.
set -euo pipefail
sim=$1
plugin=$2
examples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp -r "$examples" "$work/xplane"
printf 'RELOAD,TRUE\n' >"$work/xplane/Resources/plugins/Tarvelo/Prefs.tvo"
objects="$work/xplane/Custom Scenery/Tarvelo Demo Harbour/Objects.tvo"
# The tug's loop is the last route of the file: its three waypoints at 47.4655, 47.4645 and 47.4635.
sed -e 's/^WP,47\.4655,/WP,47.4755,/' -e 's/^WP,47\.4645,/WP,47.4745,/' -e 's/^WP,47\.4635,/WP,47.4735,/' \
  "$objects" >"$work/moved.tvo"
cmp -s "$objects" "$work/moved.tvo" && { echo "FAIL: the edit changed nothing" >&2; exit 1; }

status=0
"$sim" --root "$work/xplane" --plugin "$plugin" --seconds 20 --summary --log "$work/Log.txt" \
  --edit "8:$objects:$work/moved.tvo" --trace "$work/trace.csv" >"$work/out.txt" 2>"$work/err.txt" || status=$?
fail() { echo "FAIL: $*" >&2; echo "--- stdout"; cat "$work/out.txt"; echo "--- stderr"; cat "$work/err.txt";
         echo "--- log"; cat "$work/Log.txt" 2>/dev/null || true; exit 1; }

[ "$status" -eq 0 ] || fail "tarvelo-sim exited with $status"
grep -q '\[INFO\] Reload on change active' "$work/Log.txt" || fail "RELOAD,TRUE was not read"
grep -q '\[INFO\] Reloaded package .*Tarvelo Demo Harbour/\.' "$work/Log.txt" || fail "the harbour was not reloaded"
! grep -Eq '\[(ERROR|FATAL)\] ' "$work/Log.txt" || fail "the run logged errors"
[ "$(sed -n 's/^leaks: //p' "$work/out.txt")" -eq 0 ] || fail "handles leaked after stop"
[ "$(sed -n 's/^misuses: //p' "$work/out.txt")" -eq 0 ] || fail "the plugin broke a rule of the simulator's"
! grep -q 'faulty simulator calls' "$work/err.txt" || fail "the plugin misused the simulator"

# Tug rows: seconds and latitude. Before the edit it runs between 47.4635 and 47.4655, from 10 s on
# (reloaded within two seconds of the edit) between 47.4735 and 47.4755.
tug=$(awk -F, '$2 == "instance" && $4 ~ /tug\.obj$/ { print $1 "," $5 }' "$work/trace.csv")
[ -n "$tug" ] || fail "the trace has no tug"
before=$(echo "$tug" | awk -F, '$1 < 8 && $2 >= 47.4634 && $2 <= 47.4656' | wc -l)
after=$(echo "$tug" | awk -F, '$1 >= 10 && $2 >= 47.4734 && $2 <= 47.4756' | wc -l)
stray=$(echo "$tug" | awk -F, '($1 < 8 && $2 > 47.4656) || ($1 >= 10 && $2 < 47.4734)' | wc -l)
[ "$before" -gt 0 ] || fail "the tug was not on its old loop before the edit"
[ "$after" -gt 0 ] || fail "the tug is not on its new loop after the edit"
[ "$stray" -eq 0 ] || fail "$stray tug rows on the wrong loop"
echo "reload ok: tug rows on the old loop before 8 s: $before, on the new loop from 10 s: $after"
