#!/usr/bin/env bash
# Runs the built plugin in tarvelo-sim on a copy of the example X-Plane root with RELOAD,TRUE. At 4 s an
# edit of the harbour's Datarefs.tvo drops tvo/demo/lamp (its declaration and keyframe table); at 10 s a
# later edit declares it again, set to 5. The watched dataref reads its keyframe value (0 to 1) before, 0
# while it is dropped (the simulator keeps the name, orphaned) and 5 once it is declared again.
set -euo pipefail
sim=$1
plugin=$2
examples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp -r "$examples" "$work/xplane"
printf 'RELOAD,TRUE\n' >"$work/xplane/Resources/plugins/Tarvelo/Prefs.tvo"
datarefs="$work/xplane/Custom Scenery/Tarvelo Demo Harbour/Datarefs.tvo"
grep -v -e 'tvo/demo/lamp' -e '^KV,' "$datarefs" >"$work/dropped.tvo"
{ cat "$work/dropped.tvo"; printf 'DREF,tvo/demo/lamp\nVALUE,tvo/demo/lamp,5,+,0\n'; } >"$work/again.tvo"

status=0
"$sim" --root "$work/xplane" --plugin "$plugin" --seconds 16 --summary --log "$work/Log.txt" \
  --edit "4:$datarefs:$work/dropped.tvo" --edit "10:$datarefs:$work/again.tvo" --watch tvo/demo/lamp \
  --trace "$work/trace.csv" >"$work/out.txt" 2>"$work/err.txt" || status=$?
fail() { echo "FAIL: $*" >&2; echo "--- stdout"; cat "$work/out.txt"; echo "--- stderr"; cat "$work/err.txt";
         echo "--- lamp"; echo "$lamp"; echo "--- log"; cat "$work/Log.txt" 2>/dev/null || true; exit 1; }

lamp=$(awk -F, '$2 == "dataref" && $4 == "tvo/demo/lamp" { print $1 "," $11 }' "$work/trace.csv")
[ "$status" -eq 0 ] || fail "tarvelo-sim exited with $status"
[ "$(grep -c '\[INFO\] Reloaded package .*Tarvelo Demo Harbour/\.' "$work/Log.txt")" -eq 2 ] ||
  fail "the harbour was not reloaded twice"
! grep -Eq '\[(ERROR|FATAL)\] ' "$work/Log.txt" || fail "the run logged errors"
[ "$(sed -n 's/^leaks: //p' "$work/out.txt")" -eq 0 ] || fail "handles leaked after stop"
[ "$(sed -n 's/^misuses: //p' "$work/out.txt")" -eq 0 ] || fail "the plugin broke a rule of the simulator's"
! grep -q 'faulty simulator calls' "$work/err.txt" || fail "the plugin misused the simulator"

# Reloads come within two seconds of an edit.
before=$(echo "$lamp" | awk -F, '$1 >= 1 && $1 < 4 && $2 != "" && $2 >= 0 && $2 <= 1' | wc -l)
dropped=$(echo "$lamp" | awk -F, '$1 >= 6 && $1 < 10 && $2 == 0' | wc -l)
again=$(echo "$lamp" | awk -F, '$1 >= 12 && $2 == 5' | wc -l)
[ "$before" -eq 3 ] || fail "the lamp did not follow its keyframes before the first edit"
[ "$dropped" -eq 4 ] || fail "the dropped lamp did not read 0"
[ "$again" -eq 5 ] || fail "the lamp declared again does not read its new value"
echo "dataref declared again ok: keyframed before 4 s, 0 from 6 s, 5 from 12 s"
