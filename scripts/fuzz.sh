#!/usr/bin/env bash
# Builds the libFuzzer targets (one per file reader, under ASan and UBSan) and runs each for a bounded time.
#   scripts/fuzz.sh [TARGET...]        all targets when none is named
# The summary gives per target the executions, inputs per second, edge coverage before and after the run,
# the inputs it added to the corpus and whether it found something.
# Every target reads its dictionary fuzz/dicts/<target>.dict (the reader's keywords, and the numbers and
# separators that break readers: nan, inf, 1e400, -0, commas, line ends) and starts from fuzz/seeds/<target>/
# and tests/data/fuzz-regressions/<target>/.
# Environment: FUZZ_SECONDS (per target, default 30), FUZZ_TIMEOUT (seconds per input, default 10),
# FUZZ_SEED (libFuzzer's seed, default 1, so that a run elsewhere tries the same inputs first as one here;
# 0 lets libFuzzer pick one),
# FUZZ_JOBS (targets run at once, default 1, at most 6: the machine is shared), FUZZ_BUILD_DIR (default
# build-fuzz). Exits non-zero when a target finds a crash, a sanitizer report, a
# hang, an unexpected exception or a leak; the input is kept under $FUZZ_BUILD_DIR/findings/<target>/ so
# it can be added to tests/data/fuzz-regressions/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${FUZZ_SECONDS:-30}
timeout=${FUZZ_TIMEOUT:-10}
seed=${FUZZ_SEED:-1}
dir=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=${FUZZ_JOBS:-1}
if [ "$jobs" -gt 6 ]; then
  jobs=6
fi

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DTVO_BUILD_FUZZ=ON -DTVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" --target tvo_fuzz_all -j "$(nproc)"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for exe in "$dir"/fuzz/fuzz-*; do
    targets+=("${exe##*/fuzz-}")
  done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One summary row from a target's log: executions, seconds and inputs per second from libFuzzer's closing
# "Done N runs in S second(s)" line, edge coverage at the start and at the end, and the inputs added to the
# corpus. A run cut short by a finding has no closing line: its figures read "?".
run_stats() {
  local target=$1 log=$2
  local runs seconds rate cov_start cov_end added
  runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  seconds=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\2/p' "$log" | tail -1)
  rate=?
  if [ -n "$runs" ] && [ -n "$seconds" ] && [ "$seconds" -gt 0 ]; then
    rate=$((runs / seconds))
  fi
  cov_start=$(sed -n 's/.*INITED cov: \([0-9]*\).*/\1/p' "$log" | head -1)
  cov_end=$(sed -n 's/.*DONE *cov: \([0-9]*\).*/\1/p' "$log" | tail -1)
  added=$(sed -n 's/^stat::new_units_added: *\([0-9]*\)/\1/p' "$log" | tail -1)
  printf '%-14s %12s %8s %10s %14s %9s' "$target" "${runs:-?}" "${seconds:-?}" "$rate" \
    "${cov_start:-?}->${cov_end:-?}" "${added:-?}"
}

# The readers resolve some paths against the working folder: give them an empty one.
work="$root/$dir/fuzz-work"
mkdir -p "$work"
results="$root/$dir/fuzz-results"
rm -rf "$results"
mkdir -p "$results"

# Runs one target; its summary row goes to $results/<target>.row, and a finding also to <target>.failed.
fuzz_one() {
  local t=$1
  local exe="$root/$dir/fuzz/fuzz-$t"
  if [ ! -x "$exe" ]; then
    echo "fuzz.sh: no target named $t" >&2
    echo "$t: no such target" >"$results/$t.failed"
    return
  fi
  local corpus="$root/$dir/corpus/$t"
  local findings="$root/$dir/findings/$t"
  mkdir -p "$corpus" "$findings"
  local inputs=("$corpus")
  local extra
  for extra in "$root/fuzz/seeds/$t" "$root/tests/data/fuzz-regressions/$t"; do
    [ -d "$extra" ] && inputs+=("$extra")
  done
  local options=()
  [ -f "$root/fuzz/dicts/$t.dict" ] && options+=("-dict=$root/fuzz/dicts/$t.dict")
  local log="$root/$dir/fuzz-$t.log"
  echo "== fuzz $t for ${seconds}s"
  local status=0
  local started="$root/$dir/fuzz-$t.started"
  touch "$started"
  (cd "$work" && "$exe" "${inputs[@]}" "${options[@]}" -max_total_time="$seconds" -timeout="$timeout" \
      -seed="$seed" -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 -artifact_prefix="$findings/") >"$log" 2>&1 ||
    status=$?
  if [ "$status" -ne 0 ]; then
    echo "FINDING in $t (exit $status); log: $log" >&2
    grep -E 'FINDING|ERROR|runtime error|Test unit written' "$log" | head -20 >&2 || true
    # The input itself, so that a finding on another machine can be replayed here:
    #   base64 -d > input && build-fuzz/fuzz/fuzz-TARGET input
    local unit
    for unit in $(find "$findings" -type f -newer "$started"); do
      echo "input ${unit##*/} ($(wc -c <"$unit") bytes), base64:" >&2
      head -c 8192 "$unit" | base64 -w 0 >&2
      echo >&2
    done
    echo "$t" >"$results/$t.failed"
    echo "$(run_stats "$t" "$log") FINDING" >"$results/$t.row"
  else
    echo "$(run_stats "$t" "$log") none" >"$results/$t.row"
  fi
}

for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  fuzz_one "$t" &
done
wait

failed=()
summary=()
for t in "${targets[@]}"; do
  [ -f "$results/$t.row" ] && summary+=("$(cat "$results/$t.row")")
  [ -f "$results/$t.failed" ] && failed+=("$t")
done

echo "== fuzz summary"
printf '%-14s %12s %8s %10s %14s %9s %s\n' target executions seconds inputs/s coverage new_units findings
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${#failed[@]} target(s) with findings: ${failed[*]}" >&2
  exit 1
fi
