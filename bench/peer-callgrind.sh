#!/usr/bin/env bash
# Instructions per drawn object per frame of Tarvelo beside GroundTraffic (../shared/peers), both run by
# tarvelo-sim on the same traffic: packages written as GroundTraffic.txt (highways, loops, trains; see
# bench/peers/make-packages.py), converted with tarvelo-converter, each package carrying GroundTraffic's
# plugin in its plugins folder. Counted by callgrind over the second half of the run, once the traffic of
# both is in full flow:
#   own   the instructions in each plugin's own binary (its lin.xpl), the stand-in's side of its calls left out
#   all   everything its callbacks run, the stand-in's side of its XPLM calls included
# divided by the objects each plugin draws and the frames. Needs valgrind and a build (BUILD, default build;
# scripts/bench.sh's build-bench is a Release one); PLUGIN runs another build of the plugin in it.
# bench/peer-callgrind.sh [SECONDS]   (simulated seconds per run, default 20, at 30 frames a second)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
plugin=${PLUGIN:-$build/Tarvelo/64/lin.xpl}
peers=${PEERS:-../shared/peers/GroundTraffic}
seconds=${1:-20}
fps=30
if [ ! -f "$peers/lin.xpl" ]; then
  echo "SKIP: no GroundTraffic plugin at $peers"
  exit 77
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
peers=$(cd "$peers" && pwd)
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT  # KEEP=1 keeps the profiles
[ -z "${KEEP:-}" ] || echo "profiles in $work" >&2
python3 bench/peers/make-packages.py "$work"

printf "%-9s %8s %8s %10s %10s %10s %10s %9s\n" package tvo_objs gt_objs tvo_own gt_own tvo_all gt_all own_ratio
half=$((seconds / 2))
frames=$(((seconds - half) * fps))
for kind in highways loops trains; do
  root="$work/$kind"
  package="$root/Custom Scenery/Bench $kind"
  "$build/tarvelo-converter" "$package/GroundTraffic.txt" >/dev/null
  mkdir -p "$package/plugins/GroundTraffic/64"
  ln -s "$peers/lin.xpl" "$package/plugins/GroundTraffic/64/lin.xpl"
  at=$(sed -n 1p "$package/at.txt")
  # Two runs, of half the time and of all of it, the same to the instruction up to the half: their
  # difference is the second half, once both plugins' traffic is in full flow.
  for run in half whole; do
    run_seconds=$seconds
    [ "$run" = half ] && run_seconds=$half
    valgrind --tool=callgrind --callgrind-out-file="$work/$kind.$run.cg" --collect-atstart=no \
      --toggle-collect='simhost::RunFrame*' \
      "$build/tarvelo-sim" --root "$root" --plugin "$plugin" --at "$at" \
      --seconds "$run_seconds" --fps "$fps" --log /dev/null --trace "$work/$kind.$run.csv" >/dev/null 2>&1
    python3 bench/peers/callgrind-split.py "$work/$kind.$run.cg" --own Tarvelo/64/lin.xpl "$peers/lin.xpl" \
      --all "UpdateAnimatedObjectsCallback|TryActivateCallback|UpdateDrefsFlightLoop" \
      "simhost::detail::RunDrawCallbacks" | tr '\n' ' ' >"$work/$kind.$run.sum"
    echo >>"$work/$kind.$run.sum"
  done
  read -r tvo_own0 tvo_all0 gt_own0 gt_all0 <"$work/$kind.half.sum"
  read -r tvo_own1 tvo_all1 gt_own1 gt_all1 <"$work/$kind.whole.sum"
  # Objects drawn at the end of each simulated second of the second half, by plugin: Tarvelo's instances,
  # GroundTraffic's drawn objects; their mean.
  read -r tvo_objs gt_objs <<<"$(awk -F, -v from="$half" '$1 + 0 > from && $2 == "instance" { t[$1]++ }
    $1 + 0 > from && $2 == "drawn" && $3 == 2 { g[$1]++ }
    END { for (s in t) { ts += t[s]; n++ } for (s in g) { gs += g[s]; m++ }
          printf "%.0f %.0f", (n ? ts / n : 0), (m ? gs / m : 0) }' "$work/$kind.whole.csv")"
  per() { echo "$1 $2 $frames" | awk '{ printf "%.0f", ($2 > 0 ? $1 / ($2 * $3) : 0) }'; }
  tvo_own=$(per $((tvo_own1 - tvo_own0)) "$tvo_objs")
  gt_own=$(per $((gt_own1 - gt_own0)) "$gt_objs")
  printf "%-9s %8d %8d %10s %10s %10s %10s %9s\n" "$kind" "$tvo_objs" "$gt_objs" "$tvo_own" "$gt_own" \
    "$(per $((tvo_all1 - tvo_all0)) "$tvo_objs")" "$(per $((gt_all1 - gt_all0)) "$gt_objs")" \
    "$(echo "$tvo_own $gt_own" | awk '{ printf "%.2f", ($2 > 0 ? $1 / $2 : 0) }')"
done
