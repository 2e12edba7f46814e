#!/usr/bin/env bash
# Builds the benchmarks in Release into build-bench and runs them: frame cost per object against a floor
# loop (with the engine/floor ratio and heap allocations per frame), Objects.tvo parsing throughput, terrain
# probing and dataref lookups, the preview page's build time and size with a large airport, and declaring
# thousands of datarefs (DatarefBench). Each benchmark is repeated and its median reported, since the
# machine may be busy with other work: BENCH_REPETITIONS (default 3) sets how often. Extra arguments go to every program, e.g.
# scripts/bench.sh --benchmark_filter=10000. scripts/bench-callgrind.sh counts the frame cost in
# instructions instead, unaffected by other work on the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${BENCH_REPETITIONS:-3}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVO_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target FrameBench ParseBench ProbeBench PreviewBench PackageBench DatarefBench
for program in FrameBench ParseBench ProbeBench PreviewBench PackageBench DatarefBench; do
  echo
  echo "==== $program"
  "build-bench/bench/$program" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_color=false "$@"
done
