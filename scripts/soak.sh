#!/usr/bin/env bash
# Load soak: generates packages full of moving objects in a temporary X-Plane root and flies tarvelo-sim in
# and out of all of them, cycle after cycle. Reports leaked handles, resident memory after every cycle, the
# 50th/99th percentile and maximum frame time and time inside the plugin, the frames in which the plugin
# took more than its 5 ms activation budget (and more than 8 ms), and how long after entering every route
# of every package was probed. Fails (exit 1) when a handle leaks, resident memory grows by 1 MiB or more
# between the end of cycle 2 and the end of the last cycle, some package is never probed in a cycle, no
# moving object is ever drawn, or (with --max-plugin-ms) a frame spends more than that inside the plugin.
#
#   scripts/soak.sh [--packages N] [--objects N] [--minutes M] [--cycles N] [--fps N]
#                   [--probe-cost-us N] [--find-cost-us N] [--load-cost-ms N] [--probe-create-cost-us N]
#                   [--max-plugin-ms MS] [--build DIR] [--keep DIR]
#
# Defaults: 100 packages of about 100 moving objects, 30 simulated minutes at 30 frames per second, 20
# cycles, probes that cost nothing, the plugin and tarvelo-sim from build/ (built when missing). The same
# settings can come from the environment: SOAK_PACKAGES, SOAK_OBJECTS, SOAK_MINUTES, SOAK_CYCLES, SOAK_FPS,
# SOAK_PROBE_COST_US, SOAK_BUILD. --probe-cost-us N makes every terrain probe take N microseconds of wall
# time, as the simulator's do; --find-cost-us, --load-cost-ms and --probe-create-cost-us give the
# look-ups, blocking loads and new probes theirs, and --budget-clock wall measures the activation budget in
# wall time (tarvelo-sim's options of the same names). --max-plugin-ms MS fails the soak when any frame, arrival and departure
# included, spends more than MS milliseconds inside the plugin (a figure of wall time: set it on a quiet
# machine). --keep DIR keeps the generated root, the track, the frame statistics, the
# trace and the log in DIR.
#
# Each package has its objects in its own square of a grid around 47 N 8 E, and all packages share one area,
# so that the aircraft enters and leaves every package at once. About 40 objects per package run on four
# one-way highways (spawning every 2 to 4 s, 8 m minimum spacing, a slower stretch in the middle where they
# queue, and removed at the end), the rest on loops of one object each, in a square of rows 70 m apart
# (--packages 1 --objects 10000 gives one package of about 10,000 loops). Each package's activity dataref
# (tvo/soak/pNNN) is watched: it reads 2 once the package's routes are probed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=${SOAK_PACKAGES:-100}
objects=${SOAK_OBJECTS:-100}
minutes=${SOAK_MINUTES:-30}
cycles=${SOAK_CYCLES:-20}
fps=${SOAK_FPS:-30}
probe_cost=${SOAK_PROBE_COST_US:-0}
call_costs=()
max_plugin_ms=${SOAK_MAX_PLUGIN_MS:-}
build=${SOAK_BUILD:-build}
keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --packages) packages=$2; shift 2 ;;
    --objects) objects=$2; shift 2 ;;
    --minutes) minutes=$2; shift 2 ;;
    --cycles) cycles=$2; shift 2 ;;
    --fps) fps=$2; shift 2 ;;
    --probe-cost-us) probe_cost=$2; shift 2 ;;
    --find-cost-us|--load-cost-ms|--probe-create-cost-us|--budget-clock) call_costs+=("$1" "$2"); shift 2 ;;
    --max-plugin-ms) max_plugin_ms=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -h|--help) sed -n '2,30p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "soak: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done
for pair in "packages:$packages" "objects:$objects" "minutes:$minutes" "cycles:$cycles" "fps:$fps"; do
  if ! [[ "${pair#*:}" =~ ^[1-9][0-9]*$ ]]; then
    echo "soak: --${pair%%:*} must be a whole number above 0, got '${pair#*:}'" >&2
    exit 2
  fi
done
if ! [[ "$probe_cost" =~ ^[0-9]+([.][0-9]+)?$ ]]; then
  echo "soak: --probe-cost-us must be a number of 0 or more, got '$probe_cost'" >&2
  exit 2
fi
if [ -n "$max_plugin_ms" ] && ! [[ "$max_plugin_ms" =~ ^[0-9]+([.][0-9]+)?$ ]]; then
  echo "soak: --max-plugin-ms must be a number of milliseconds, got '$max_plugin_ms'" >&2
  exit 2
fi
if [ "$cycles" -lt 2 ]; then
  echo "soak: at least 2 cycles are needed to compare memory from cycle 2 on" >&2
  exit 2
fi
seconds=$((minutes * 60))
if [ $((seconds % cycles)) -ne 0 ] || [ $((seconds / cycles)) -lt 4 ]; then
  echo "soak: $minutes minutes do not split into $cycles cycles of whole seconds (4 s at least)" >&2
  exit 2
fi
cycle=$((seconds / cycles))

sim="$build/tarvelo-sim"
plugin="$build/Tarvelo/64/lin.xpl"
if [ ! -x "$sim" ] || [ ! -f "$plugin" ]; then
  scripts/build.sh "$build" >/dev/null
fi

if [ -n "$keep" ]; then
  work=$keep
  rm -rf "$work"
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
root="$work/xplane"
mkdir -p "$root/Custom Scenery" "$root/Resources"

# ---- Packages ------------------------------------------------------------------------------------------
# One awk program writes every package: Init.tvo, Objects.tvo, library.txt and three small objects.
awk -v packages="$packages" -v objects="$objects" -v root="$root" 'BEGIN {
  side = int(sqrt(packages)); if (side * side < packages) side++
  cellLat = 0.01; cellLon = 0.015          # about 1.1 km each way at 47 N
  north = 47.0 + (side / 2 + 1) * cellLat; south = 47.0 - (side / 2 + 1) * cellLat
  east = 8.0 + (side / 2 + 1) * cellLon; west = 8.0 - (side / 2 + 1) * cellLon
  highways = objects >= 50 ? 4 : 0
  loops = objects - highways * 10; if (loops < 0) loops = 0
  row = int(sqrt(loops)); if (row * row < loops) row++; if (row < 10) row = 10
  mLat = 1.0 / 111200.0; mLon = 1.0 / 75800.0   # degrees per metre near 47 N
  for (p = 0; p < packages; p++) {
    name = sprintf("Soak %03d", p); dir = root "/Custom Scenery/" name; lib = sprintf("soak/p%03d", p)
    system("mkdir -p \"" dir "/objects\"")
    lat0 = 47.0 + (int(p / side) - side / 2) * cellLat; lon0 = 8.0 + (p % side - side / 2) * cellLon
    f = dir "/Init.tvo"
    printf "0\n%.6f\n%.6f\n%.6f\n%.6f\nACTIVEDREF,tvo/soak/p%03d\n", north, south, east, west, p > f; close(f)
    f = dir "/library.txt"
    printf "A\n800\nLIBRARY\n\n" > f
    split("car bus mast", kinds, " ")
    for (k = 1; k <= 3; k++) {
      printf "EXPORT %s/%s.obj objects/%s.obj\n", lib, kinds[k], kinds[k] > f
      o = dir "/objects/" kinds[k] ".obj"
      printf "I\n800\nOBJ\n\n# %s: a soak placeholder (no geometry)\nPOINT_COUNTS 0 0 0 0\n", kinds[k] > o; close(o)
    }
    close(f)
    f = dir "/Objects.tvo"
    printf "# Load soak package %d: %d highways, %d loops\n\n", p, highways, loops > f
    printf "OBJECT,objects/mast.obj,%.7f,%.7f,0,1,0,0,0\n\n", lat0, lon0 > f
    for (h = 0; h < highways; h++) {
      x = 100 + h * 40   # metres east of the square corner
      printf "HIGHWAY,%s/car.obj,2,4\nMINSPACING,8\n", lib > f
      printf "WP,%.7f,%.7f,50\n", lat0 + 50 * mLat, lon0 + x * mLon > f
      printf "WP,%.7f,%.7f,20\n", lat0 + 250 * mLat, lon0 + x * mLon > f
      printf "WP,%.7f,%.7f,50\n", lat0 + 330 * mLat, lon0 + x * mLon > f
      printf "WP,%.7f,%.7f,50\n\n", lat0 + 450 * mLat, lon0 + x * mLon > f
    }
    for (l = 0; l < loops; l++) {
      # Loops of 40 m squares in rows of at least ten, east of the highways.
      lx = 300 + (l % row) * 70; ly = 50 + int(l / row) * 70
      printf "LOOP,%s/bus.obj\n", lib > f
      printf "WP,%.7f,%.7f,25\n", lat0 + ly * mLat, lon0 + lx * mLon > f
      printf "WP,%.7f,%.7f,25\n", lat0 + ly * mLat, lon0 + (lx + 40) * mLon > f
      printf "WP,%.7f,%.7f,25\n", lat0 + (ly + 40) * mLat, lon0 + (lx + 40) * mLon > f
      printf "WP,%.7f,%.7f,25\n\n", lat0 + (ly + 40) * mLat, lon0 + lx * mLon > f
    }
    close(f)
  }
}'

# ---- Track ---------------------------------------------------------------------------------------------
# Each cycle: one second to fly in from 1 degree north, half the cycle over the middle of all packages, one
# second to fly out, the rest of the cycle away. Memory is sampled at the end of every cycle, away.
track="$work/track.csv"
{
  echo "# seconds,lat,lon"
  for ((k = 0; k < cycles; k++)); do
    t=$((k * cycle))
    echo "$t,48.0,8.0"
    echo "$((t + 1)),47.0,8.0"
    echo "$((t + cycle / 2)),47.0,8.0"
    echo "$((t + cycle / 2 + 1)),48.0,8.0"
  done
  echo "$seconds,48.0,8.0"
} >"$track"

# ---- Run -----------------------------------------------------------------------------------------------
echo "soak: $packages packages of $objects objects, $minutes min at $fps fps, $cycles cycles of $cycle s," \
  "probes of $probe_cost us"
stats="$work/frames.csv"
trace="$work/trace.csv"
watches=()
for ((p = 0; p < packages; p++)); do
  watches+=(--watch "$(printf 'tvo/soak/p%03d' "$p")")
done
status=0
"$sim" --root "$root" --plugin "$plugin" --track "$track" --seconds "$seconds" --fps "$fps" \
  --probe-cost-us "$probe_cost" "${call_costs[@]}" --frame-stats "$stats" --rss-every "$cycle" "${watches[@]}" \
  --trace "$trace" --log "$work/log.txt" --summary >"$work/summary.txt" ||
  status=$?
if [ "$status" -ne 0 ]; then
  echo "soak: tarvelo-sim failed with status $status" >&2
  tail -5 "$work/log.txt" >&2 || true
  exit 1
fi
sed 's/^/  /' "$work/summary.txt"
if grep -q "ERROR\|\[ERR" "$work/log.txt"; then
  echo "soak: the plugin logged errors:" >&2
  grep "ERROR\|\[ERR" "$work/log.txt" | head -5 >&2
  status=1
fi

# ---- Report --------------------------------------------------------------------------------------------
leaks=$(awk -F': ' '$1 == "leaks" {print $2}' "$work/summary.txt")
misuses=$(awk -F': ' '$1 == "misuses" {print $2}' "$work/summary.txt")
echo "leaked handles: ${leaks:-unknown}"
echo "misuses of the simulator: ${misuses:-unknown}"
echo "resident memory after each cycle (KiB):"
awk -F, 'NR > 1 && $8 != "" {n++; printf "  cycle %2d: %d\n", n, $8}' "$stats"
growth=$(awk -F, 'NR > 1 && $8 != "" {n++; if (n == 2) second = $8; last = $8}
  END {if (n < 2) print "unknown"; else print last - second}' "$stats")
echo "growth from cycle 2 to cycle $cycles: $growth KiB"
percentiles() {
  tail -n +2 "$stats" | cut -d, -f"$1" | sort -g | awk -v what="$2" '{v[NR] = $1}
    END {
      p50 = v[int(NR * 0.50 + 0.999999)]; p99 = v[int(NR * 0.99 + 0.999999)]
      printf "%s over %d frames: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", what, NR, p50 / 1000, p99 / 1000, v[NR] / 1000
    }'
}
percentiles 3 "frame time"
percentiles 4 "plugin time"
awk -F, 'NR > 1 && $4 > 5000 {over++}
  NR > 1 && $4 > 8000 {far++}
  END {printf "frames with more than 5 ms in the plugin: %d, more than 8 ms: %d\n", over, far}' "$stats"
worst_plugin_us=$(tail -n +2 "$stats" | cut -d, -f4 | sort -g | tail -1)
# Each cycle: from the aircraft crossing into the packages (the track enters their bounds just before the
# end of the cycle's first second) to the first per-second sample in which every package reads 2.
awk -F, -v packages="$packages" -v cycle="$cycle" -v cycles="$cycles" '
  $2 == "dataref" && $4 ~ /^tvo\/soak\// {
    t = $1 + 0; k = int(t / cycle); if (t - k * cycle < 1) next
    if ($11 == 2) done[t]++
    if (done[t] == packages && !(k in probed)) probed[k] = t - k * cycle - 1
  }
  END {
    for (k = 0; k < cycles; k++) {
      if (!(k in probed)) { line = line " never"; continue }
      line = line sprintf(" %.0f", probed[k]); if (probed[k] > worst) worst = probed[k]
    }
    printf "every route probed, seconds after entering (per-second samples), per cycle:%s; worst %.0f s\n", line, worst
  }' "$trace" | tee "$work/probed.txt"
# Moving objects drawn: instances of the cars and buses (the masts stand still).
moving=$(awk -F, '$2 == "instance" && ($4 ~ /objects\/car\.obj$/ || $4 ~ /objects\/bus\.obj$/) {n++} END {print n + 0}' "$trace")
echo "moving objects drawn (rows of the per-second trace): $moving"

if [ "${leaks:-x}" != "0" ]; then
  echo "soak: FAILED: leaked handles" >&2
  status=1
fi
if [ "${misuses:-x}" != "0" ]; then
  echo "soak: FAILED: the plugin broke a rule of the simulator's" >&2
  status=1
fi
if grep -q " never" "$work/probed.txt"; then
  echo "soak: FAILED: in some cycle a package was never probed to the end" >&2
  status=1
fi
if [ "$moving" -eq 0 ]; then
  echo "soak: FAILED: no moving object was ever drawn" >&2
  status=1
fi
if [ -n "$max_plugin_ms" ] && awk -v worst="${worst_plugin_us:-0}" -v limit="$max_plugin_ms" \
  'BEGIN {exit !(worst > limit * 1000)}'; then
  echo "soak: FAILED: a frame spent $(awk -v w="${worst_plugin_us:-0}" 'BEGIN {printf "%.3f", w / 1000}') ms inside the plugin ($max_plugin_ms allowed)" >&2
  status=1
fi
if [ "$growth" = "unknown" ] || [ "$growth" -ge 1024 ]; then
  echo "soak: FAILED: resident memory grew by $growth KiB (1024 allowed)" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "soak: passed"
exit "$status"
