#!/usr/bin/env bash
# Opens the preview page of a demo run in a real browser (headless Chromium) and checks it from the outside:
# the page is self-contained, its script logs nothing to the console, the routes, waypoints, static and
# moving objects are in its DOM, a screenshot shows each route's colour where the page says the route is,
# and moving the time (the page's "#t=" address) moves the objects.
# Exit status 77 (a skip for ctest) when Chromium or ImageMagick is not installed.
set -euo pipefail
sim=$1
plugin=$2
root=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ] || ! command -v convert >/dev/null; then
  echo "SKIP: chromium or ImageMagick's convert is not installed (scripts/install-deps.sh installs both)"
  exit 77
fi

fail() { echo "FAIL: $*" >&2; exit 1; }

"$sim" --root "$root" --plugin "$plugin" --seconds 60 --log "$work/Log.txt" \
  --set sim/cockpit2/radios/actuators/com1_frequency_hz=12345 --command tvo/ptt_for_lights@20 \
  --command tvo/ptt_for_lights@20.5 --command tvo/ptt_for_lights@21 --watch tvo/demo/harbour_lights \
  --html "$work/page.html" >"$work/out.txt" 2>&1 || fail "tarvelo-sim exited with $?: $(cat "$work/out.txt")"
page=$work/page.html
[ -s "$page" ] || fail "no page written"

# Self-contained: no address other than the SVG namespace, nothing loaded by src or href.
external=$(grep -o 'https\?://[^" )]*' "$page" | grep -vx 'http://www.w3.org/2000/svg' || true)
[ -z "$external" ] || fail "the page refers to other addresses: $external"
! grep -Eq '(src|href)=' "$page" || fail "the page loads something by src or href"

# One browser run: the DOM after the page's script ran, and Chromium's log with every console message.
size=1000,1400
browse() {  # browse FRAGMENT NAME [extra chromium options]
  local fragment=$1 name=$2
  shift 2
  timeout 120 "$browser" --headless --disable-gpu --no-sandbox --no-first-run --hide-scrollbars \
    --user-data-dir="$work/profile-$name" --window-size=$size --enable-logging=stderr --v=0 "$@" \
    "file://$page#$fragment" >"$work/$name.out" 2>"$work/$name.log" || fail "chromium failed on #$fragment"
  if grep -q 'CONSOLE' "$work/$name.log"; then
    fail "the page logged to the console: $(grep 'CONSOLE' "$work/$name.log")"
  fi
}
browse t=0 dom0 --dump-dom
browse t=30 dom30 --dump-dom
browse t=0 shot --screenshot="$work/shot.png"
[ -s "$work/shot.png" ] || fail "no screenshot"

count() { grep -o "$1" "$2" | wc -l; }
dom0=$work/dom0.out
[ "$(count '<g class="route ' "$dom0")" -eq 5 ] || fail "expected 5 routes, found $(count '<g class="route ' "$dom0")"
[ "$(count '<circle class="wp"' "$dom0")" -eq 19 ] || fail "expected 19 waypoints"
[ "$(count '<g class="static"' "$dom0")" -eq 4 ] || fail "expected 4 static objects"
[ "$(count '<g class="branch"' "$dom0")" -eq 1 ] || fail "expected 1 branch arrow"
[ "$(count '<g class="object"' "$dom0")" -gt 3 ] || fail "the run's moving objects are missing"
[ "$(count '<figure>' "$dom0")" -eq 1 ] || fail "the watched dataref has no plot"
grep -q '<g id="scale"' "$dom0" && grep -q '<g id="north"' "$dom0" || fail "no scale bar or north arrow"
tr '\n' '\t' <"$dom0" | grep -q 'ferry.obj, waypoint 1	WP [^	<]*	WAIT 10 s</title>' ||
  fail "the ferry's WAIT is not in its waypoint's title"
grep -q 'data-time="30.00"' "$work/dom30.out" || fail "#t=30 did not set the time"

# Each route's colour in the screenshot where the page put the route.
declare -A colours=([highway]="232 89 12" [loop]="28 126 214" [train]="156 54 181" [gondola]="47 158 68")
grep -o 'class="route [a-z]*" data-route="[0-9]*" data-probe="[^"]*" data-screen="[0-9]*,[0-9]*"' "$dom0" \
  >"$work/routes.txt" || fail "the routes have no screen positions"
[ "$(wc -l <"$work/routes.txt")" -eq 5 ] || fail "not every route has a screen position"
while read -r line; do
  kind=$(sed 's/class="route \([a-z]*\)".*/\1/' <<<"$line")
  xy=$(sed 's/.*data-screen="\([0-9]*\),\([0-9]*\)"/\1 \2/' <<<"$line")
  read -r x y <<<"$xy"
  pixel=$(convert "$work/shot.png" -format "%[fx:int(255*p{$x,$y}.r)] %[fx:int(255*p{$x,$y}.g)] %[fx:int(255*p{$x,$y}.b)]" info:)
  read -r r g b <<<"$pixel"
  read -r er eg eb <<<"${colours[$kind]}"
  for pair in "$r $er" "$g $eg" "$b $eb"; do
    read -r got want <<<"$pair"
    [ $((got > want ? got - want : want - got)) -le 24 ] ||
      fail "the $kind route at $x,$y shows $pixel instead of ${colours[$kind]}"
  done
done <"$work/routes.txt"

# Moving the slider moves an object: some object shown at both 5 s and 30 s stands elsewhere.
browse t=5 dom5 --dump-dom
positions() { grep -o 'class="object" data-id="[0-9]*" display="inline" transform="[^"]*"' "$1" |
              sed 's/.*data-id="\([0-9]*\)".*transform="\([^"]*\)"/\1 \2/' | sort; }
positions "$work/dom5.out" >"$work/at5.txt"
positions "$work/dom30.out" >"$work/at30.txt"
[ -s "$work/at5.txt" ] && [ -s "$work/at30.txt" ] || fail "no object is shown at 5 s or at 30 s"
moved=$(join "$work/at5.txt" "$work/at30.txt" | awk '$2 != $4 || $3 != $5' | wc -l)
[ "$moved" -gt 0 ] || fail "no object moved between 5 s and 30 s"

echo "preview ok: $(stat -c %s "$page") bytes, $(wc -l <"$work/routes.txt") routes checked in the screenshot," \
  "$moved objects moved between 5 s and 30 s"
