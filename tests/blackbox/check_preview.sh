#!/usr/bin/env bash
# Opens the preview page of a demo run in a real browser (headless Chromium) and checks it from the outside:
# the page is self-contained, its script logs nothing to the console, the routes, waypoints, static and
# moving objects are in its DOM, a screenshot shows each route's colour where the page says the route is,
# and moving the time (the page's "#t=" address) moves the objects. Then the page of the test airport
# (tests/data/preview/airport, alone with --package): each runway shows in the screenshot where its apt.dat
# puts it, the hangar's footprint is as long on the screen as its object file says, and zooming (the
# address's "#zoom=") changes the scale bar. Last the page of tests/data/preview/mistakes: every finding of
# tarvelo-lint is marked where its line puts it, Fit shows every mark, and a package that never activates
# says why. Then the service road of tests/data/sceneries/avoid with an AI aircraft parked on it (--traffic):
# the page shows that aircraft with its id, and the cars queued before it filled as waiting for another
# aircraft, which the legend names.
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
self_contained() {
  local external
  external=$(grep -o 'https\?://[^" )]*' "$1" | grep -vx 'http://www.w3.org/2000/svg' || true)
  [ -z "$external" ] || fail "the page refers to other addresses: $external"
  ! grep -Eq '(src|href)=' "$1" || fail "the page loads something by src or href"
}
self_contained "$page"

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
[ "$(count '<rect class="footprint"' "$dom0")" -gt 4 ] || fail "the objects are not drawn at their size"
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

demo_bytes=$(stat -c %s "$page")

# The test airport. Its page replaces the demo's, so that browse() opens it.
airport_root=$(dirname "$0")/../data/preview/airport
"$sim" --root "$airport_root" --plugin "$plugin" --seconds 30 --at 46.88,7.385 --html "$page" \
  --package "XTVO Tarvelo Field" \
  >"$work/out.txt" 2>&1 || fail "tarvelo-sim exited with $? on the airport: $(cat "$work/out.txt")"
self_contained "$page"
browse t=10 air1 --dump-dom
browse t=10\&zoom=4 air4 --dump-dom
browse t=10\&zoom=4\&center=46.891456,7.359213 aircentre --dump-dom
browse t=10 airshot --screenshot="$work/air.png"
air1=$work/air1.out
for ends in 14/32 10/28 16/34; do
  grep -q "<g class=\"runway\"[^>]*><title>$ends</title>" "$air1" || fail "runway $ends is not on the page"
done
[ "$(count 'class="pavement"' "$air1")" -ge 10 ] || fail "the pavement is missing"
grep -q 'class="taxiline"' "$air1" || fail "the taxi lines are missing"
# Each runway's colour in the screenshot at the point halfway along it, between its centre line and edge.
grep -o '<g class="runway" data-probe="[^"]*" data-screen="[0-9]*,[0-9]*"><title>[^<]*' "$air1" >"$work/runways.txt"
[ "$(wc -l <"$work/runways.txt")" -eq 3 ] || fail "not every runway has a screen position"
while read -r line; do
  xy=$(sed 's/.*data-screen="\([0-9]*\),\([0-9]*\)".*/\1 \2/' <<<"$line")
  read -r x y <<<"$xy"
  pixel=$(convert "$work/air.png" -format "%[fx:int(255*p{$x,$y}.r)] %[fx:int(255*p{$x,$y}.g)] %[fx:int(255*p{$x,$y}.b)]" info:)
  read -r r g b <<<"$pixel"
  for pair in "$r 73" "$g 80" "$b 87"; do  # the runway's #495057
    read -r got want <<<"$pair"
    [ $((got > want ? got - want : want - got)) -le 24 ] || fail "runway ${line##*>} at $x,$y shows $pixel"
  done
done <"$work/runways.txt"
# The hangar (objects/hangar.obj, 60 m along, heading 0): its footprint's length on the screen over the
# scale bar's pixels per metre, at both zoom levels.
for dom in "$air1" "$work/air4.out"; do
  length=$(grep -o '<g class="static"[^>]*data-screen-length="[0-9.]*"' "$dom" | head -1 | sed 's/.*data-screen-length="\([0-9.]*\)"/\1/')
  ppm=$(grep -o 'data-screen-ppm="[0-9.]*"' "$dom" | sed 's/.*="\([0-9.]*\)"/\1/')
  [ -n "$length" ] && [ -n "$ppm" ] || fail "no footprint length or scale on the screen"
  awk -v l="$length" -v p="$ppm" 'BEGIN { m = l / p; exit !(m > 59 && m < 61) }' ||
    fail "the hangar is $(awk -v l="$length" -v p="$ppm" 'BEGIN { print l / p }') m long on the screen, not 60 m"
done
# Centred on the hangar's place in Objects.tvo: the hangar stands in the middle of the map.
hangar=$(grep -o '<g class="static"[^>]*data-screen="[0-9-]*,[0-9-]*"' "$work/aircentre.out" | head -1 | sed 's/.*data-screen="\([0-9-]*\),\([0-9-]*\)"/\1 \2/')
middle=$(grep -o 'data-screen-middle="[0-9-]*,[0-9-]*"' "$work/aircentre.out" | sed 's/.*="\([0-9-]*\),\([0-9-]*\)"/\1 \2/')
[ -n "$hangar" ] && [ -n "$middle" ] || fail "no screen place of the hangar or of the map's middle with #center"
read -r hx hy <<<"$hangar"
read -r mx my <<<"$middle"
[ $(((hx - mx) * (hx - mx) + (hy - my) * (hy - my))) -le 4 ] ||
  fail "#center=46.891456,7.359213 puts the hangar at $hx,$hy, not in the map's middle at $mx,$my"
metres1=$(grep -o '<g id="scale" data-metres="[0-9.]*"' "$air1" | sed 's/.*="\([0-9.]*\)"/\1/')
metres4=$(grep -o '<g id="scale" data-metres="[0-9.]*"' "$work/air4.out" | sed 's/.*="\([0-9.]*\)"/\1/')
awk -v a="$metres1" -v b="$metres4" 'BEGIN { exit !(b > 0 && a / b >= 2 && a / b <= 5) }' ||
  fail "zooming in 4 times made the scale bar go from $metres1 m to $metres4 m"
grep -q '<output id="zoom">4.0×</output>' "$work/air4.out" || fail "the zoom is not shown as 4.0×"

airport_bytes=$(stat -c %s "$page")

# The test package of mistakes (tests/data/preview/mistakes): every finding of tarvelo-lint is a mark on the
# map, on the object, waypoint or bounds its line names, and Fit ("#fit=1") shows every mark inside the map;
# the package whose bounds are upside down says at the top why it never activates.
mistakes_root=$(dirname "$0")/../data/preview/mistakes
"$sim" --root "$mistakes_root" --plugin "$plugin" --seconds 20 --at 46.88,7.38 --html "$page" \
  >"$work/out.txt" 2>&1 || fail "tarvelo-sim exited with $? on the mistakes: $(cat "$work/out.txt")"
"$(dirname "$sim")/tarvelo-lint" "$mistakes_root" >"$work/lint.txt" || true
[ "$(grep -c ': error: ' "$work/lint.txt")" -ge 6 ] || fail "lint found too little: $(cat "$work/lint.txt")"
browse fit=1 fit --dump-dom
tr '\n' '\t' <"$work/fit.out" | grep -o '<g class="finding[^>]*><title>[^<]*' >"$work/marks.txt" ||
  fail "the page has no finding marks"
middle=$(grep -o 'data-screen-middle="[0-9-]*,[0-9-]*"' "$work/fit.out" | sed 's/.*="\([0-9-]*\),\([0-9-]*\)"/\1 \2/')
read -r mx my <<<"$middle"
placed=0
while IFS= read -r finding; do
  text=$(sed 's|^.*/Custom Scenery/[^/]*/||; s|: error: |: |' <<<"$finding")
  mark=$(grep -F -- "$text" "$work/marks.txt" | head -1) || fail "not on the map: $text"
  xy=$(sed 's/.*data-screen="\([0-9-]*\),\([0-9-]*\)".*/\1 \2/' <<<"$mark")
  read -r x y <<<"$xy"
  # Fit: inside the map's 960 x 640 pixels.
  [ $((x - mx)) -ge -480 ] && [ $((x - mx)) -le 480 ] && [ $((y - my)) -ge -320 ] && [ $((y - my)) -le 320 ] ||
    fail "with Fit, the mark of '$text' is off the map at $x,$y"
  case $text in
    *'WP: waypoint'*) want=waypoint ;;
    Init.tvo*) want=bounds ;;
    *'OBJECT: object at'*) want=object ;;
    *"is neither in a library.txt"*) want='(object|route)' ;;  # a static object's file or a route's
    *) want= ;;
  esac
  if [ -n "$want" ]; then
    grep -Eq "data-place=\"$want\"" <<<"$mark" || fail "'$text' is not marked on its $want: $mark"
  fi
  placed=$((placed + 1))
done < <(grep ': error: \|: warning: ' "$work/lint.txt")
# The object beyond the east bound: its mark is where the map draws the object.
object=$(tr '\n' '\t' <"$work/fit.out" |
  grep -o '<g class="static"[^>]*data-screen="[0-9-]*,[0-9-]*"[^>]*><title>XTVO Mistakes: objects/hangar.obj.46.88, 7.41' |
  sed 's/.*data-screen="\([0-9-]*\),\([0-9-]*\)".*/\1 \2/') || fail "the object beyond the bound is not drawn"
read -r ox oy <<<"$object"
mark=$(grep -F 'Objects.tvo:4: OBJECT' "$work/marks.txt" | sed 's/.*data-screen="\([0-9-]*\),\([0-9-]*\)".*/\1 \2/')
read -r fx fy <<<"$mark"
[ $(((fx - ox) * (fx - ox) + (fy - oy) * (fy - oy))) -le 4 ] || fail "the finding of line 4 is at $fx,$fy, its object at $ox,$oy"
grep -q 'XTVO Upside Down</strong>: never activated during the run: Init.tvo:2: the north bound' "$work/fit.out" ||
  fail "the page does not say why XTVO Upside Down never activates"
grep -q 'class="finding error far"' "$work/fit.out" || fail "the far object's mark is not at the map's edge"
# The object a comma put in Asia is listed, not framed: the map stays at the package's scale.
fit_metres=$(grep -o '<g id="scale" data-metres="[0-9.]*"' "$work/fit.out" | sed 's/.*="\([0-9.]*\)"/\1/')
awk -v m="$fit_metres" 'BEGIN { exit !(m > 0 && m <= 2000) }' ||
  fail "with Fit the scale bar is $fit_metres m: the far object was framed"
grep -q '<li>objects/hangar.obj at 46, 88</li>' "$work/fit.out" || fail "the far object is not listed"

# Another aircraft parked on the road: shown with its id, the queued cars waiting for it, not for the user's.
avoid=$(dirname "$0")/../data/sceneries/avoid
mkdir -p "$work/traffic/Resources/plugins/Tarvelo"
cp -r "$avoid/Custom Scenery" "$work/traffic/"
echo 'AVOID,TRUE' >"$work/traffic/Resources/plugins/Tarvelo/Prefs.tvo"
"$sim" --root "$work/traffic" --plugin "$plugin" --seconds 60 --track "$avoid/flying.csv" \
  --traffic "$avoid/ai-parked.csv" --html "$page" >"$work/out.txt" 2>&1 ||
  fail "tarvelo-sim exited with $? on the parked aircraft: $(cat "$work/out.txt")"
traffic_bytes=$(stat -c %s "$page")
browse t=50 traffic --dump-dom
traffic_dom=$work/traffic.out
grep -q '<g class="other-aircraft" data-id="AI1" display="inline"[^>]*><title>AI1, span 30 m</title>' "$traffic_dom" ||
  fail "the parked aircraft AI1 is not shown with its id at 50 s"
for_aircraft=$(count 'class="object waiting for-aircraft"' "$traffic_dom")
[ "$for_aircraft" -ge 1 ] || fail "no car is marked waiting for another aircraft at 50 s"
[ "$(count 'class="object waiting"' "$traffic_dom")" -eq 0 ] || fail "a car is marked waiting for the user's aircraft"
grep -q 'swatch waiting-aircraft"></span>waiting for another aircraft' "$traffic_dom" ||
  fail "the legend does not name waiting for another aircraft"

echo "preview ok: $demo_bytes bytes, $(wc -l <"$work/routes.txt") routes checked in the screenshot," \
  "$moved objects moved between 5 s and 30 s; the airport's page $airport_bytes bytes with 3 runways" \
  "where apt.dat puts them, the scale bar $metres1 m at 1× and $metres4 m at 4×; $placed findings of lint" \
  "marked at their places; with a parked AI aircraft $for_aircraft cars waiting for it at 50 s," \
  "the page $traffic_bytes bytes"
