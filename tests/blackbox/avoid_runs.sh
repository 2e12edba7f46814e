# Sourced by check_avoid.sh and check_traffic.sh, with sim, plugin, data and work set: runs of the service
# road of tests/data/sceneries/avoid and what each run measures.
fail() { echo "FAIL: $*" >&2; exit 1; }

# run NAME PREFS [OPTION...]: runs the fixture root for 180 s with that Prefs.tvo text (empty: none) and
# tarvelo-sim's further options (the aircraft's track, other traffic).
run() {
  local name=$1 prefs=$2 root="$work/$1"
  shift 2
  mkdir -p "$root"
  cp -r "$data/Custom Scenery" "$root/"
  if [ -n "$prefs" ]; then
    mkdir -p "$root/Resources/plugins/Tarvelo"
    printf '%s\n' "$prefs" >"$root/Resources/plugins/Tarvelo/Prefs.tvo"
  fi
  "$sim" --root "$root" --plugin "$plugin" "$@" --seconds 180 --summary \
    --log "$work/$name.log" --trace "$work/$name.csv" >"$work/$name.out" 2>&1 ||
    { cat "$work/$name.out"; fail "$name: tarvelo-sim failed"; }
  grep -qx 'leaks: 0' "$work/$name.out" || fail "$name: handles leaked"
  grep -qx 'misuses: 0' "$work/$name.out" || fail "$name: the plugin broke a rule of the simulator's"
}

# Per run: the closest any car came to the aircraft while it was on the ground at or near the spot (first
# 100 s), the most cars standing south of the spot at one time, the waiting rows, and the first second after
# the aircraft left (100 s) at which a car was within 10 m of the spot.
measure() {
  awk -F, '
    function metres(lat, lon, alat, alon) {
      dy = (lat - alat) * 111195.0; dx = (lon - alon) * 111195.0 * 0.68835
      return sqrt(dx * dx + dy * dy)
    }
    NR == 1 { closest = 1e9; through = -1; queue = 0; waiting = 0; next }
    $2 == "waiting" { waiting++; next }
    $2 != "instance" || $4 !~ /car\.obj$/ || $11 == "" { next }
    {
      t = $1 + 0
      alon = t <= 90 ? 7.5 : (t < 100 ? 7.5 + 0.004 * (t - 90) / 10 : 7.504)
      if (t <= 100) { d = metres($5, $6, 46.5, alon); if (d < closest) closest = d }
      if ($12 + 0 < 0.05 && $5 + 0 < 46.5) standing[t]++
      if (t > 100 && through < 0 && metres($5, $6, 46.5, 7.5) < 10) through = t
    }
    END {
      for (t in standing) if (standing[t] > queue) queue = standing[t]
      printf "%.1f %d %d %d\n", closest, queue, waiting, through
    }' "$work/$1.csv"
}
