#!/usr/bin/env bash
# GroundTraffic 1.51's own Linux plugin (from ../shared/peers, never copied into the repository) run by
# tarvelo-sim beside Tarvelo on a package of ours that carries a GroundTraffic.txt and its conversion
# (tests/data/peers/apron): GroundTraffic loads from the package's plugins folder, draws its traffic (the
# trace shows it as plugin 2), leaves no handle behind, and --compare-peer reports every route of the file
# with both plugins' traffic on it. GroundTraffic's own misuses are reported, not held against it. The
# preview page, opened in headless Chromium where it is installed, shows GroundTraffic's objects in orange
# beside Tarvelo's.
set -euo pipefail
sim=$1
plugin=$2
data=$3
peers=$4
if [ ! -f "$peers/lin.xpl" ]; then
  echo "SKIP: no GroundTraffic plugin at $peers (../shared/peers is not here)"
  exit 77
fi
# GroundTraffic's plugin keeps a string it copied with strdup until the process ends; under the sanitizers
# that is its leak, not ours (Tarvelo's memory is held by every other test of the run, and its handles here).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

root="$work/root"
package="$root/Custom Scenery/GT Check Apron"
mkdir -p "$root"
cp -r "$data/Custom Scenery" "$root/"
mkdir -p "$package/plugins/GroundTraffic/64"
ln -s "$peers/lin.xpl" "$package/plugins/GroundTraffic/64/lin.xpl"

"$sim" --root "$root" --plugin "$plugin" --seconds 180 --summary --log "$work/log.txt" \
  --trace "$work/trace.csv" --compare-peer "$work/compare.txt" --frame-stats "$work/frames.csv" \
  --html "$work/page.html" \
  >"$work/out.txt" 2>"$work/err.txt" || { cat "$work/out.txt" "$work/err.txt"; fail "tarvelo-sim failed"; }
cat "$work/out.txt" "$work/err.txt" "$work/compare.txt"
grep -qx 'leaks: 0' "$work/out.txt" || fail "handles leaked"
grep -q '^plugin 1: Tarvelo v[0-9.]* (tarvelo.scenery.plugin), leaks 0, misuses 0 ' "$work/out.txt" ||
  fail "Tarvelo leaked or broke a rule beside GroundTraffic"
grep -q '^plugin 2: GroundTraffic .*(Marginal.GroundTraffic.GT Check Apron), leaks 0, misuses [0-9]* ' "$work/out.txt" ||
  fail "GroundTraffic did not run from the package, or leaked"
! grep -q 'GroundTraffic:' "$work/log.txt" || fail "GroundTraffic complained: $(grep 'GroundTraffic:' "$work/log.txt")"
grep -q '^180.000,drawn,2,.*/objects/tug.obj,' "$work/trace.csv" || fail "GroundTraffic's tug is not in the trace"
head -1 "$work/frames.csv" | grep -q ',rss_kb,plugin1_us,plugin2_us$' || fail "no time column per plugin"

# Every route of the file, with both plugins' objects on it; on the straight highway the two paths are one.
[ "$(grep -c '^route ' "$work/compare.txt")" -eq 3 ] || fail "not every route is compared"
[ "$(grep -c '^  distance_to_peer_path_m: median ' "$work/compare.txt")" -eq 3 ] ||
  fail "a route without both plugins' traffic"
awk '/^route highway/ { h = 1 } h && /distance_to_peer_path_m/ { if ($5 + 0 > 1.0) { print "FAIL: highway apart by " $5; exit 1 } h = 0 }' \
  "$work/compare.txt"
grep -q '^  objects_max: tarvelo [1-9][0-9]*, groundtraffic [1-9][0-9]*$' "$work/compare.txt" ||
  fail "one of them drew nothing"
[ "$(grep -c '^frame_time_us: plugin ' "$work/compare.txt")" -eq 2 ] || fail "no frame time per plugin"

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -n "$browser" ]; then
  timeout 120 "$browser" --headless --disable-gpu --no-sandbox --no-first-run --user-data-dir="$work/profile" \
    --window-size=1000,1400 --dump-dom "file://$work/page.html#t=60" >"$work/dom.html" 2>/dev/null ||
    fail "chromium failed on the page"
  shown=$(grep -o '<g class="object peer"[^>]*display="inline"' "$work/dom.html" | wc -l)
  # At 60 s GroundTraffic has its tug, its car and the highway's cars out: six objects.
  [ "$shown" -eq 6 ] || fail "the page shows $shown of GroundTraffic's objects at 60 s, not 6"
  grep -q 'object another plugin drew' "$work/dom.html" || fail "the legend does not name them"
else
  echo "note: no chromium; the preview page was not opened"
fi
echo "OK"
