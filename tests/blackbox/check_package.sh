#!/usr/bin/env bash
# Installs the release zip as a user would and runs what it holds:
# - unpacks it, copies the plugin folder into a fresh X-Plane-like root ("X-Plane 12/Resources/plugins/
#   Tarvelo", a path with a space and a non-ASCII letter) and the example packages into its "Custom Scenery";
# - runs the packaged lin.xpl from there in the packaged tarvelo-sim, with the demo checks, and loads the
#   examples of the packaged authors' guide with it;
# - runs the packaged converter and generator on the end-to-end fixtures and compares their files, and the
#   packaged lint on the examples (no error);
# - does the same for the Windows half under Wine: win.xpl in tarvelo-sim.exe with its XPLM_64.dll, and
#   the .exe tools. Without win.xpl in the zip the Windows half is skipped with a message, unless
#   TVO_REQUIRE_WINDOWS=1 (CI), which makes that a failure; so is Wine missing when win.xpl is there.
#   check_package.sh [--linux-only] ZIP FIXTURES_DIR(tests/data)
# --linux-only runs the Linux half alone (check_old_glibc.sh runs it inside a Debian 11 root this way).
set -euo pipefail
linux_only=0
if [ "${1:-}" = "--linux-only" ]; then
  linux_only=1
  shift
fi
zip=$(realpath "$1")
fixtures=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v unzip >/dev/null || fail "unzip is missing (scripts/install-deps.sh installs it)"
unzip -q "$zip" -d "$work/unpacked" || fail "cannot unpack $zip"
pkg="$work/unpacked"
for file in Tarvelo/64/lin.xpl Tarvelo/Prefs.tvo tools/linux/tarvelo-sim tools/linux/tarvelo-generator \
            tools/linux/tarvelo-converter tools/linux/tarvelo-lint docs/authors-guide.md \
            "examples/xplane/Custom Scenery"; do
  [ -e "$pkg/$file" ] || fail "the package has no $file"
done

root="$work/Usuário/X-Plane 12"
mkdir -p "$root/Resources/plugins" "$root/Custom Scenery"
cp -R "$pkg/Tarvelo" "$root/Resources/plugins/"
cp -R "$pkg/examples/xplane/Custom Scenery/." "$root/Custom Scenery/"

# tool_case NAME RUN...: RUN converts a copy of a fixture folder; its files must equal the expected ones.
# RUN is called with the folder to convert and must write Init.tvo and Objects.tvo into it.
compare_outputs() {
  local label=$1 dir=$2 expected=$3 name
  for name in Init.tvo Objects.tvo; do
    cmp -s "$dir/$name" "$expected/expected_$name" || fail "$label: $name differs from $expected/expected_$name"
  done
}

# ---- Linux
"$here/check_demo.sh" "$pkg/tools/linux/tarvelo-sim" "$root/Resources/plugins/Tarvelo/64/lin.xpl" "$root" \
  >"$work/linux-demo.txt" || { cat "$work/linux-demo.txt"; fail "the packaged Linux plugin failed the demo run"; }
echo "linux: $(tail -n 1 "$work/linux-demo.txt")"
"$here/check_guide.sh" "$pkg/tools/linux/tarvelo-sim" "$root/Resources/plugins/Tarvelo/64/lin.xpl" \
  "$pkg/docs/authors-guide.md" >"$work/linux-guide.txt" 2>&1 ||
  { cat "$work/linux-guide.txt"; fail "the packaged guide's examples do not load in the packaged Linux plugin"; }
echo "linux: $(tail -n 1 "$work/linux-guide.txt")"
# Without --plugin the packaged tarvelo-sim finds the plugin of the package it came in.
"$pkg/tools/linux/tarvelo-sim" --root "$pkg/examples/xplane" --seconds 2 --summary --log "$work/linux-default.log" \
  >"$work/linux-default.txt" 2>&1 || { cat "$work/linux-default.txt"; fail "the packaged tarvelo-sim found no plugin of its own"; }
grep -qx 'packages: 4' "$work/linux-default.txt" || { cat "$work/linux-default.txt"; fail "the packaged tarvelo-sim loaded no package without --plugin"; }
echo "linux: tarvelo-sim without --plugin runs the package's lin.xpl"

mkdir -p "$work/linux-conv" "$work/linux-gen"
cp "$fixtures/converter/full/GroundTraffic.txt" "$work/linux-conv/"
"$pkg/tools/linux/tarvelo-converter" "$work/linux-conv/GroundTraffic.txt" 5 >/dev/null ||
  fail "the packaged Linux converter failed"
compare_outputs "Linux converter" "$work/linux-conv" "$fixtures/converter/full"
cp "$fixtures/generator/end_to_end/doc.osm" "$work/linux-gen/"
(cd "$work" && "$pkg/tools/linux/tarvelo-generator" "$work/linux-gen" >/dev/null) ||
  fail "the packaged Linux generator failed"
compare_outputs "Linux generator" "$work/linux-gen" "$fixtures/generator/end_to_end"
echo "linux: converter and generator wrote the expected files"
"$pkg/tools/linux/tarvelo-lint" "$root" >"$work/linux-lint.txt" ||
  { cat "$work/linux-lint.txt"; fail "the packaged Linux lint finds errors in the examples"; }
echo "linux: $(tail -n 1 "$work/linux-lint.txt") (exit 0)"

# ---- Windows
if [ "$linux_only" = 1 ]; then
  exit 0
fi
if [ ! -e "$pkg/Tarvelo/64/win.xpl" ]; then
  if [ "${TVO_REQUIRE_WINDOWS:-0}" = 1 ]; then
    fail "the package has no Tarvelo/64/win.xpl"
  fi
  echo "SKIPPED: the Windows half (the package has no Tarvelo/64/win.xpl)"
  exit 0
fi
for file in tools/windows/tarvelo-sim.exe tools/windows/XPLM_64.dll tools/windows/tarvelo-generator.exe \
            tools/windows/tarvelo-converter.exe tools/windows/tarvelo-lint.exe; do
  [ -e "$pkg/$file" ] || fail "the package has no $file"
done
command -v wine >/dev/null || fail "wine is missing: the Windows half of the package cannot run (Debian package 'wine')"
command -v winepath >/dev/null || fail "winepath is missing (Debian package 'wine')"
export WINEDEBUG=-all
# One Wine prefix per CI run: the Windows build's, which its own checks create; made here when missing.
export WINEPREFIX=${WINEPREFIX:-$(cd "$here/../.." && pwd)/build-win/wineprefix}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || fail "wineboot could not create the Wine prefix $WINEPREFIX"
fi
# A Windows program under Wine, with every absolute path argument (also after NAME=) in Windows form.
cat >"$work/wine-run" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
program=$1
shift
args=()
for arg in "$@"; do
  if [[ "$arg" == /* ]]; then
    arg=$(winepath -w "$arg")
  fi
  args+=("$arg")
done
exec wine "$program" "${args[@]}"
EOF
chmod +x "$work/wine-run"
wine "$pkg/tools/windows/tarvelo-sim.exe" --help >/dev/null 2>&1 ||
  fail "wine could not run the packaged tarvelo-sim.exe (is wine64 installed? WINEPREFIX=$WINEPREFIX)"
# The console of a Windows program ends its lines with CR LF; the demo checks read them as text lines.
cat >"$work/tarvelo-sim-wine" <<EOF
#!/usr/bin/env bash
set -o pipefail
"$work/wine-run" "$pkg/tools/windows/tarvelo-sim.exe" "\$@" | tr -d '\r'
EOF
chmod +x "$work/tarvelo-sim-wine"
"$here/check_demo.sh" "$work/tarvelo-sim-wine" "$root/Resources/plugins/Tarvelo/64/win.xpl" "$root" \
  >"$work/windows-demo.txt" ||
  { cat "$work/windows-demo.txt"; fail "the packaged Windows plugin failed the demo run under Wine"; }
echo "windows: $(tail -n 1 "$work/windows-demo.txt")"
"$here/check_guide.sh" "$work/tarvelo-sim-wine" "$root/Resources/plugins/Tarvelo/64/win.xpl" \
  "$pkg/docs/authors-guide.md" >"$work/windows-guide.txt" 2>&1 ||
  { cat "$work/windows-guide.txt"; fail "the packaged guide's examples do not load in the packaged Windows plugin"; }
echo "windows: $(tail -n 1 "$work/windows-guide.txt")"
"$work/tarvelo-sim-wine" --root "$pkg/examples/xplane" --seconds 2 --summary --log "$work/windows-default.log" \
  >"$work/windows-default.txt" 2>&1 || { cat "$work/windows-default.txt"; fail "the packaged tarvelo-sim.exe found no plugin of its own"; }
grep -qx 'packages: 4' "$work/windows-default.txt" || { cat "$work/windows-default.txt"; fail "the packaged tarvelo-sim.exe loaded no package without --plugin"; }
echo "windows: tarvelo-sim.exe without --plugin runs the package's win.xpl"

mkdir -p "$work/windows-conv" "$work/windows-gen"
cp "$fixtures/converter/full/GroundTraffic.txt" "$work/windows-conv/"
"$work/wine-run" "$pkg/tools/windows/tarvelo-converter.exe" "$work/windows-conv/GroundTraffic.txt" 5 >/dev/null ||
  fail "the packaged Windows converter failed under Wine"
compare_outputs "Windows converter" "$work/windows-conv" "$fixtures/converter/full"
cp "$fixtures/generator/end_to_end/doc.osm" "$work/windows-gen/"
"$work/wine-run" "$pkg/tools/windows/tarvelo-generator.exe" "$work/windows-gen" >/dev/null ||
  fail "the packaged Windows generator failed under Wine"
compare_outputs "Windows generator" "$work/windows-gen" "$fixtures/generator/end_to_end"
echo "windows: converter and generator wrote the expected files"
# The Windows lint on the examples, as installed: no error, exit 0. Alone in a folder of its own, so that
# it is seen to need nothing beside it.
mkdir -p "$work/lint-alone"
cp "$pkg/tools/windows/tarvelo-lint.exe" "$work/lint-alone/"
lint_status=0
"$work/wine-run" "$work/lint-alone/tarvelo-lint.exe" "$root" | tr -d '\r' >"$work/windows-lint.txt" || lint_status=$?
[ "$lint_status" = 0 ] || { cat "$work/windows-lint.txt"; fail "the packaged tarvelo-lint.exe exits $lint_status on the examples"; }
grep -q '^tarvelo-lint: [1-9][0-9]* packages\? checked: 0 errors' "$work/windows-lint.txt" ||
  { cat "$work/windows-lint.txt"; fail "the packaged tarvelo-lint.exe checked no package of the examples"; }
echo "windows: tarvelo-lint.exe under Wine: $(tail -n 1 "$work/windows-lint.txt") (exit 0)"
