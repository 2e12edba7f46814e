#!/usr/bin/env bash
# Frame cost in instructions per object per frame, counted by callgrind: the same cases and floor as the
# frame benchmark, immune to a busy machine. Needs valgrind. Builds like scripts/bench.sh (build-bench).
# FRAMES (default 40) measured frames per case. Then the spacing cases once more with traffic stopping for the
# user's aircraft, standing 5 km from every route (far) or on the first route (near). Last, what the plugin
# costs beside its traffic, whole in the stand-in: per package and frame out of the aircraft's range and in
# range with nothing moving, and per Datarefs.tvo command; "all" counts everything the frame runs, the
# stand-in's side of every XPLM call and its flight-loop dispatch included, "own" only the plugin's code.
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${FRAMES:-40}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVO_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target FrameBench PackageBench >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Instructions per object per frame of one case: engine, or floor with --floor.
count() {
  local file="$out/cg.$RANDOM"
  local objects
  objects=$(valgrind --tool=callgrind --toggle-collect='*MeasuredFrames*' --callgrind-out-file="$file" \
    build-bench/bench/FrameBench --fixed-frames="$frames" --case="$1" ${2:-} ${3:-} 2>/dev/null | awk '/^objects/ {print $2}')
  local total
  total=$(awk '/^totals:/ {print $2}' "$file")
  echo "$total $objects $frames" | awk '{printf "%.0f", $1 / ($2 * $3)}'
}

printf "%8s %10s %8s %14s %14s %8s\n" objects per_route spacing engine_instr floor_instr ratio
for objects in 100 1000 10000; do
  for variant in "50/off" "50/on" "500/on"; do
    engine=$(count "$objects/$variant")
    floor=$(count "$objects/$variant" --floor)
    printf "%8d %10s %8s %14d %14d %8.2f\n" "$objects" "${variant%/*}" "${variant#*/}" "$engine" "$floor" \
      "$(echo "$engine $floor" | awk '{print $1 / $2}')"
  done
done

printf "\n%8s %10s %8s %8s %14s %14s %8s\n" objects per_route spacing aircraft engine_instr floor_instr ratio
for objects in 100 1000 10000; do
  for aircraft in off far far63 near; do
    engine=$(count "$objects/50/on" "" "$([ "$aircraft" = off ] || echo "--avoid=$aircraft")")
    floor=$(count "$objects/50/on" --floor)
    printf "%8d %10s %8s %8s %14d %14d %8.2f\n" "$objects" 50 on "$aircraft" "$engine" "$floor" \
      "$(echo "$engine $floor" | awk '{print $1 / $2}')"
  done
done

# Instructions of PackageBench's measured frames: all of them, and the plugin's own (its flight-loop callbacks
# less the XPLM functions they call).
package_count() {
  local file="$out/pk.$RANDOM"
  valgrind --tool=callgrind --toggle-collect='*MeasuredFrames*' --callgrind-out-file="$file" \
    build-bench/bench/PackageBench --fixed-frames="$frames" "$@" >/dev/null 2>&1
  local total
  total=$(awk '/^totals:/ {print $2}' "$file")
  callgrind_annotate --inclusive=yes --threshold=100 "$file" 2>/dev/null | awk -v total="$total" '
    { gsub(",", "", $1) }
    /TryActivateCallback|UpdateAnimatedObjectsCallback|UpdateDrefsFlightLoop/ { own += $1 }
    / [?][?][?]:XPLM[A-Za-z]+ / { own -= $1 }
    END { printf "%d %d", total, own }'
}
per() { echo "$1 $2" | awk '{printf "%.0f", $1 / $2}'; }

printf "\n%-28s %12s %12s\n" "beside the traffic" all_instr own_instr
read -r out_all out_own <<<"$(package_count --case=out --packages=100)"
printf "%-28s %12s %12s\n" "out of range, per package" "$(per "$out_all" $((100 * frames)))" "$(per "$out_own" $((100 * frames)))"
read -r idle_all idle_own <<<"$(package_count --case=idle --packages=100)"
printf "%-28s %12s %12s\n" "idle in range, per package" "$(per "$idle_all" $((100 * frames)))" "$(per "$idle_own" $((100 * frames)))"
read -r none_all none_own <<<"$(package_count --case=ops --packages=1 --ops=0)"
read -r ops_all ops_own <<<"$(package_count --case=ops --packages=1 --ops=100)"
printf "%-28s %12s %12s\n" "Datarefs.tvo command" "$(per $((ops_all - none_all)) $((100 * frames)))" \
  "$(per $((ops_own - none_own)) $((100 * frames)))"
