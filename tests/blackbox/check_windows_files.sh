#!/usr/bin/env bash
# What an author's slip costs under Wine with the Windows programs: nothing. tarvelo-sim.exe refuses an
# --edit of a folder before it touches anything and gives an edited file back; the generator refuses an
# export nested far deeper than WED writes (the Windows stack is 1 MB) with a message instead of dying;
# the converter keeps every file it replaces, past a folder that took a backup's name.
#   check_windows_files.sh WINDOWS_BUILD EXAMPLES_ROOT
set -euo pipefail
WIN_BUILD=$(realpath "$1")
root=$(realpath "$2")
. "$(dirname "$0")/wine_env.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# --edit of the package folder itself: exit 2, the folder whole.
cp -r "$root" "$work/root"
package="$work/root/Custom Scenery/Tarvelo Demo Harbour"
[ -d "$package" ] || fail "no demo harbour in $root"
before=$(cd "$package" && find . | sort | md5sum)
printf 'OBJECT,objects/none.obj,47.5,8.5\n' >"$work/trial.tvo"
status=0
wine "$WIN_BUILD/tarvelo-sim.exe" --root "$(winpath "$work/root")" --seconds 1 \
  --edit "0.5:$(winpath "$package"):$(winpath "$work/trial.tvo")" >"$work/out.txt" 2>"$work/err.txt" || status=$?
[ "$status" -eq 2 ] || fail "tarvelo-sim.exe --edit of a folder exited $status, not 2: $(cat "$work/err.txt")"
grep -q "is a folder" "$work/err.txt" || fail "tarvelo-sim.exe did not say the target is a folder: $(cat "$work/err.txt")"
[ "$(cd "$package" && find . | sort | md5sum)" = "$before" ] || fail "the --edit of a folder changed the folder"

# An edited file comes back, and nothing is left beside it.
objects="$package/Objects.tvo"
cp "$objects" "$work/objects-before.tvo"
wine "$WIN_BUILD/tarvelo-sim.exe" --root "$(winpath "$work/root")" --seconds 2 \
  --edit "0.5:$(winpath "$objects"):$(winpath "$work/trial.tvo")" >"$work/out.txt" 2>"$work/err.txt" ||
  fail "tarvelo-sim.exe with an --edit failed: $(cat "$work/err.txt")"
cmp -s "$objects" "$work/objects-before.tvo" || fail "tarvelo-sim.exe did not give Objects.tvo back"
[ ! -e "$objects.tarvelo-sim-original" ] || fail "tarvelo-sim.exe left $objects.tarvelo-sim-original behind"

# Ctrl-C in the middle of a long run ends it between frames with the file given back. (A SIGTERM to Wine
# ends the Windows process outright, as Windows has no such signal: the original then waits beside the file
# as Objects.tvo.tarvelo-sim-original, which the next run names.)
# start_long_run: the long run in the background, until it has made its edit; false when it ended first.
start_long_run() {
  wine "$WIN_BUILD/tarvelo-sim.exe" --root "$(winpath "$work/root")" --seconds 100000 \
    --edit "0.5:$(winpath "$objects"):$(winpath "$work/trial.tvo")" >"$work/out.txt" 2>"$work/err.txt" &
  sim=$!
  for _ in $(seq 200); do
    cmp -s "$objects" "$work/trial.tvo" && return 0
    kill -0 "$sim" 2>/dev/null || break
    sleep 0.1
  done
  cmp -s "$objects" "$work/trial.tvo" && return 0
  kill -KILL "$sim" 2>/dev/null || true
  status=0
  wait "$sim" || status=$?
  return 1
}
# Once in a CI run the Windows process ended before it made its edit, and this check did not show what it
# printed then, so the cause is not known: now it is shown, and the run is started once more. Twice fails.
if ! start_long_run; then
  echo "tarvelo-sim.exe ended (exit $status) before making its edit; once more. It printed: $(cat "$work/out.txt" "$work/err.txt")" >&2
  [ ! -e "$objects.tarvelo-sim-original" ] || fail "the run that ended left the original beside the file"
  start_long_run || fail "tarvelo-sim.exe never made the edit (exit $status): $(cat "$work/err.txt")"
fi
kill -INT "$sim"
status=0
wait "$sim" || status=$?
[ "$status" -eq 130 ] || fail "tarvelo-sim.exe stopped by Ctrl-C exited $status, not 130: $(cat "$work/err.txt")"
grep -q "the files --edit replaced were given back" "$work/err.txt" || fail "no word of the file given back: $(cat "$work/err.txt")"
cmp -s "$objects" "$work/objects-before.tvo" || fail "tarvelo-sim.exe stopped by Ctrl-C did not give Objects.tvo back"
[ ! -e "$objects.tarvelo-sim-original" ] || fail "tarvelo-sim.exe stopped by Ctrl-C left the original beside the file"

# An export nested 20,000 deep: a clear error, no crash.
mkdir -p "$work/deep"
{
  printf '<osm>'
  for _ in $(seq 2000); do printf '<a><a><a><a><a><a><a><a><a><a>'; done
  printf '</osm>\n'
} >"$work/deep/doc.osm"
status=0
(cd "$work" && wine "$WIN_BUILD/tarvelo-generator.exe" "$(winpath "$work/deep")") >"$work/gen.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "tarvelo-generator.exe on a deep export exited $status, not 1: $(tail -3 "$work/gen.txt")"
grep -q "nested more than 100 deep" "$work/gen.txt" || fail "tarvelo-generator.exe did not name the nesting: $(tail -3 "$work/gen.txt")"

# Two converter runs over hand-written files, with a folder named Init.tvo.bak: both kept.
conv="$work/conv"
mkdir -p "$conv/Init.tvo.bak"
printf 'highway 30 50 a b objects/car.obj\n47.5 8.5\n47.501 8.501\n' >"$conv/GroundTraffic.txt"
printf '0\n48\n47\n9\n8\nPRIMETIME,30\n' >"$conv/Init.tvo"
printf 'hand-written\n' >"$conv/Objects.tvo"
for extra in 5 9; do
  wine "$WIN_BUILD/tarvelo-converter.exe" "$(winpath "$conv/GroundTraffic.txt")" "$extra" >"$work/conv-$extra.txt" 2>&1 ||
    fail "tarvelo-converter.exe failed: $(cat "$work/conv-$extra.txt")"
done
grep -q "PRIMETIME,30" "$conv/Init.tvo.bak2" || fail "the converter lost the hand-written Init.tvo"
grep -q "hand-written" "$conv/Objects.tvo.bak2" || fail "the converter lost the hand-written Objects.tvo"
[ -f "$conv/Objects.tvo.bak3" ] || fail "the converter's second run kept no Objects.tvo.bak3"
grep -q "Objects.tvo.bak3" "$work/conv-9.txt" || fail "the converter did not name its backup: $(cat "$work/conv-9.txt")"
[ -d "$conv/Init.tvo.bak" ] || fail "the converter removed the folder Init.tvo.bak"
echo "Windows tools keep the author's files"
