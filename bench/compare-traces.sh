#!/usr/bin/env bash
# Runs two builds of the plugin on the same X-Plane roots in tarvelo-sim and compares their traces row by
# row: the same rows (times, kinds, ids, objects), positions within TOL_M metres (default 0.01), headings
# and pitches within TOL_DEG degrees (default 0.01), values within TOL_VALUE (default 0.01) relative.
# bench/compare-traces.sh OLD_PLUGIN NEW_PLUGIN [ROOT...]   (roots default: examples/xplane and the test
# sceneries). Prints the largest differences per root; exit status 1 when a root's traces differ beyond them.
set -uo pipefail
cd "$(dirname "$0")/.."
old=$1
new=$2
shift 2
sim=${SIM:-build/tarvelo-sim}
roots=("$@")
if [ ${#roots[@]} -eq 0 ]; then
  roots=(examples/xplane tests/data/sceneries/*/)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for root in "${roots[@]}"; do
  for which in old new; do
    plugin=$old
    [ "$which" = new ] && plugin=$new
    "$sim" --root "$root" --plugin "$plugin" --seconds "${SECONDS_RUN:-120}" --fps 30 --log /dev/null \
      --trace "$work/$which.csv" >/dev/null 2>&1 || true
  done
  python3 - "$work/old.csv" "$work/new.csv" "$root" "${TOL_M:-0.01}" "${TOL_DEG:-0.01}" "${TOL_VALUE:-0.01}" <<'PY' || status=1
import math, sys
old, new, root = sys.argv[1], sys.argv[2], sys.argv[3]
tol_m, tol_deg, tol_value = map(float, sys.argv[4:7])
a = open(old).read().splitlines()
b = open(new).read().splitlines()
worst = {"pos_m": 0.0, "heading": 0.0, "pitch": 0.0, "alt": 0.0, "value": 0.0}
bad = []
if len(a) != len(b):
    bad.append(f"{len(a)} rows against {len(b)}")
for i, (ra, rb) in enumerate(zip(a, b)):
    fa, fb = ra.split(","), rb.split(",")
    if fa[:4] != fb[:4] or len(fa) != len(fb):
        bad.append(f"row {i + 1}: {ra!r} against {rb!r}")
        break
    if fa[1] != "instance":
        if fa[1] == "names" or fa[4:] == fb[4:]:
            continue
        bad.append(f"row {i + 1}: {ra!r} against {rb!r}")
        continue
    lat_a, lon_a, lat_b, lon_b = float(fa[4]), float(fa[5]), float(fb[4]), float(fb[5])
    d = math.hypot((lat_a - lat_b) * 111195.0, (lon_a - lon_b) * 111195.0 * math.cos(math.radians(lat_a)))
    worst["pos_m"] = max(worst["pos_m"], d)
    worst["alt"] = max(worst["alt"], abs(float(fa[6]) - float(fb[6])))
    dh = abs(float(fa[7]) - float(fb[7])) % 360.0
    worst["heading"] = max(worst["heading"], min(dh, 360.0 - dh))
    worst["pitch"] = max(worst["pitch"], abs(float(fa[8]) - float(fb[8])))
    for va, vb in zip(fa[10:], fb[10:]):
        x, y = float(va), float(vb)
        worst["value"] = max(worst["value"], abs(x - y) / max(1.0, abs(x)))
    if d > tol_m or worst["alt"] > tol_m or worst["heading"] > tol_deg or worst["pitch"] > tol_deg or \
       worst["value"] > tol_value:
        bad.append(f"row {i + 1}: {ra!r} against {rb!r}")
print(f"{root}: {len(a)} rows, largest differences: " +
      ", ".join(f"{k} {v:.6g}" for k, v in worst.items()))
for line in bad[:5]:
    print("  " + line)
sys.exit(1 if bad else 0)
PY
done
exit $status
