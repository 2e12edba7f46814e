#!/usr/bin/env bash
# Frame cost in instructions per object per frame, counted by callgrind: the same cases and floor as the
# frame benchmark, immune to a busy machine. Needs valgrind. Builds like scripts/bench.sh (build-bench).
# FRAMES (default 40) measured frames per case. Then the spacing cases once more with traffic stopping for the
# user's aircraft, standing 5 km from every route (far) or on the first route (near).
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${FRAMES:-40}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVO_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target FrameBench >/dev/null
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
  for aircraft in far near; do
    engine=$(count "$objects/50/on" "" "--avoid=$aircraft")
    floor=$(count "$objects/50/on" --floor)
    printf "%8d %10s %8s %8s %14d %14d %8.2f\n" "$objects" 50 on "$aircraft" "$engine" "$floor" \
      "$(echo "$engine $floor" | awk '{print $1 / $2}')"
  done
done
