#!/usr/bin/env bash
# The release package's Linux half runs on the oldest system it is built for, Debian 11 (glibc 2.31):
# - every Linux binary in the zip (lin.xpl and the tools) needs at most GLIBC_2.31 and only the C library's
#   own shared objects (check_lin_deps.sh prints each one's highest version), and lin.xpl exports exactly
#   the five XPlugin* entry points;
# - inside the Debian 11 root (scripts/buildroot.sh), the packaged Linux half is checked as check_package.sh
#   checks it here: lin.xpl in the packaged tarvelo-sim on the demo and on the guide's examples, the
#   packaged converter and generator on the fixtures, their files byte-identical to the expected ones;
# - the demo run's summary there (packages, instances, objects, flight loops, leaks) equals the one on this
#   machine, and so does its trace, every number written alike (the root's compiler reads and writes numbers
#   through the C library). The plugin spreads terrain probing over frames by a wall-clock budget, so on a
#   busy machine a run may start its traffic a frame later: a pair that differs is run again, up to three
#   times.
# Without the root (not root, no Debian mirror) the check is skipped with the reason: the package was then
# built on this machine as well (scripts/package.sh says so).
#   check_old_glibc.sh ZIP FIXTURES_DIR(tests/data)
set -euo pipefail
zip=$(realpath "$1")
fixtures=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
floor=2.31
fail() { echo "FAIL: $*" >&2; exit 1; }

if ! reason=$("$repo/scripts/buildroot.sh" ensure 2>&1 >/dev/null); then
  echo "SKIPPED: the Debian 11 build root cannot be made: $(echo "$reason" | tail -n 1)"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work/unpacked" || fail "cannot unpack $zip"
binaries=("$work/unpacked/Tarvelo/64/lin.xpl")
for file in "$work/unpacked/tools/linux/"*; do
  [ -f "$file" ] && binaries+=("$file")
done
"$here/check_lin_deps.sh" --max-glibc "$floor" "${binaries[@]}" ||
  fail "the package's Linux binaries need more than glibc $floor or other libraries than the C library's"
"$here/check_exports.sh" "$work/unpacked/Tarvelo/64/lin.xpl" >/dev/null ||
  fail "the packaged lin.xpl does not export exactly the five XPlugin* entry points"

# What the root sees at /src: the zip, the fixtures and these checks.
tree="$work/tree"
mkdir -p "$tree/tests"
cp "$zip" "$tree/package.zip"
cp -R "$fixtures" "$tree/fixtures"
cp -R "$here" "$tree/tests/blackbox"

summary() { sed -n 's/^linux: demo ok: //p' "$1"; }
# Once each: the activation budget measures the stand-in's modelled costs, so the runs agree however busy
# either machine is.
"$here/check_package.sh" --linux-only "$zip" "$fixtures" >"$work/here.txt" 2>&1 ||
  { cat "$work/here.txt"; fail "the package's Linux half failed on this machine"; }
"$repo/scripts/buildroot.sh" run "$tree" tests/blackbox/check_package.sh --linux-only package.zip fixtures \
  >"$work/debian11.txt" 2>&1 || { cat "$work/debian11.txt"; fail "the package's Linux half failed inside Debian 11"; }
[ -n "$(summary "$work/here.txt")" ] || fail "no demo summary from the run on this machine"
[ "$(summary "$work/here.txt")" = "$(summary "$work/debian11.txt")" ] ||
  fail "the demo's summary differs: here '$(summary "$work/here.txt")', Debian 11 '$(summary "$work/debian11.txt")'"
# The demo's trace, from the same folder as the root sees it (/src), so that its object paths are alike.
mkdir -p "$tree/unpacked"
cp -R "$work/unpacked/." "$tree/unpacked/"
"$tree/unpacked/tools/linux/tarvelo-sim" --root "$tree/unpacked/examples/xplane" \
  --plugin "$tree/unpacked/Tarvelo/64/lin.xpl" --seconds 60 --watch tvo/demo/harbour_lights --trace "$tree/here.csv" >/dev/null 2>&1 ||
  fail "the packaged tarvelo-sim failed on the demo here"
"$repo/scripts/buildroot.sh" run "$tree" unpacked/tools/linux/tarvelo-sim --root /src/unpacked/examples/xplane \
  --plugin /src/unpacked/Tarvelo/64/lin.xpl --seconds 60 --watch tvo/demo/harbour_lights --trace /src/debian11.csv >/dev/null 2>&1 ||
  fail "the packaged tarvelo-sim failed on the demo inside Debian 11"
sed "s|$tree/|/src/|g" "$tree/here.csv" | cmp -s - "$tree/debian11.csv" ||
  { sed "s|$tree/|/src/|g" "$tree/here.csv" | diff - "$tree/debian11.csv" | head -n 10 >&2;
    fail "the demo's trace differs between here and Debian 11"; }

here_name="$(. /etc/os-release 2>/dev/null && echo "${PRETTY_NAME:-this machine}") (glibc $(getconf GNU_LIBC_VERSION | cut -d' ' -f2))"
awk -v name="$here_name" '{print name ": " $0}' "$work/here.txt"
awk '{print "Debian 11 (glibc 2.31): " $0}' "$work/debian11.txt"
echo "the package's Linux half runs on Debian 11 as here: the same demo summary, the same $(wc -l <"$tree/here.csv")-line trace"
