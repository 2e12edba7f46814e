# Sourced by the Windows checks, with WIN_BUILD set to the Windows build folder: makes sure Wine and the
# build are there (failing with what is missing, never skipping), and creates the Wine prefix (WINEPREFIX,
# by default inside the build folder) once, quietly, under a lock since ctest runs checks side by side.
wine_fail() {
  echo "FAIL: $*" >&2
  exit 1
}
command -v wine >/dev/null || wine_fail "wine is not installed (Debian packages wine and wine64: scripts/install-deps.sh)"
command -v winepath >/dev/null || wine_fail "winepath is missing (Debian package wine)"
[ -d "$WIN_BUILD" ] || wine_fail "no Windows build folder at $WIN_BUILD (scripts/build-windows.sh makes it)"
for f in tarvelo-sim.exe XPLM_64.dll Tarvelo/64/win.xpl tarvelo-generator.exe tarvelo-converter.exe \
  tarvelo-lint.exe; do
  [ -f "$WIN_BUILD/$f" ] || wine_fail "$WIN_BUILD/$f is missing (scripts/build-windows.sh builds it)"
done
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-"$WIN_BUILD/wineprefix"}
(
  flock 9
  # wineboot's own words go into the failure: it fails for reasons (a full disk, a broken install) that
  # the message must name.
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >"$WIN_BUILD/wineboot.log" 2>&1 ||
      wine_fail "wineboot could not create the Wine prefix $WINEPREFIX: $(tail -n 3 "$WIN_BUILD/wineboot.log")"
  fi
) 9>"$WIN_BUILD/wineprefix.lock" || exit 1
wine "$WIN_BUILD/tarvelo-sim.exe" --help >/dev/null 2>&1 ||
  wine_fail "wine could not run $WIN_BUILD/tarvelo-sim.exe (is wine64 installed?)"
# A Linux path as Windows programs under Wine see it (Z:\...).
winpath() { winepath -w "$1" 2>/dev/null; }
