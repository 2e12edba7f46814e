#!/usr/bin/env bash
# The Windows converter and generator under Wine write byte-identical files to the Linux builds, for every
# end-to-end fixture case, in the one-shot form and in the dialogue, in a folder whose Windows path holds
# spaces and non-ASCII characters. Both converters write beside the input for every form of its path. The generator's log file goes to the folder of the executable, wherever
# that is; the dialogue's clear-screen after a wrong path does not stop it.
#   check_windows_tools.sh LINUX_BUILD WINDOWS_BUILD TEST_DATA
set -euo pipefail
LIN_BUILD=$(realpath "$1")
WIN_BUILD=$(realpath "$2")
data=$(realpath "$3")
. "$(dirname "$0")/wine_env.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
airport="Usuário/X-Plane 12/Custom Scenery/My Airport"

# Both programs' outputs in two folders; $1 names the check, the rest are the files to compare.
same_files() {
  local what=$1 lin=$2 win=$3 f
  shift 3
  for f in "$@"; do
    [ -f "$lin/$f" ] || fail "$what: the Linux build wrote no $f"
    [ -f "$win/$f" ] || fail "$what: the Windows build wrote no $f under Wine"
    cmp "$lin/$f" "$win/$f" >&2 || fail "$what: $f differs between Linux and Windows"
  done
}

# The programs live in a folder of their own, so that the log file can be looked for beside them.
programs="$work/Programme Ü"
mkdir -p "$programs"
cp "$WIN_BUILD/tarvelo-converter.exe" "$WIN_BUILD/tarvelo-generator.exe" "$programs/"

for case in "$data"/converter/*/; do
  name=$(basename "$case")
  for form in once dialogue; do
    lin="$work/lin/converter-$name-$form" win="$work/win/converter-$name-$form/$airport"
    mkdir -p "$lin" "$win"
    cp "$case/GroundTraffic.txt" "$lin/"
    cp "$case/GroundTraffic.txt" "$win/"
    wfile="$(winpath "$win")\\GroundTraffic.txt"
    lin_status=0 win_status=0
    if [ $form = once ]; then
      "$LIN_BUILD/tarvelo-converter" "$lin/GroundTraffic.txt" 5 >/dev/null || lin_status=$?
      wine "$programs/tarvelo-converter.exe" "$wfile" 5 >/dev/null || win_status=$?
    else
      printf '%s\n5\n' "$lin/GroundTraffic.txt" | "$LIN_BUILD/tarvelo-converter" >/dev/null || lin_status=$?
      # Typed in double quotes, as Windows' "copy as path" gives it; piped answers come in the ANSI code page.
      printf '"%s"\r\n5\r\n' "$wfile" | iconv -f UTF-8 -t CP1252 | wine "$programs/tarvelo-converter.exe" >/dev/null || win_status=$?
    fi
    [ "$lin_status" = "$win_status" ] || fail "converter $name ($form): exit $lin_status on Linux, $win_status on Windows"
    if [ -f "$lin/Objects.tvo" ]; then
      same_files "converter $name ($form)" "$lin" "$win" Init.tvo Objects.tvo
    else
      [ ! -f "$win/Objects.tvo" ] || fail "converter $name ($form): only the Windows build wrote files"
    fi
  done
  echo "converter $name: equal in both forms"
done

# The converter's path table: every form of the input path writes beside the input, on Linux and under
# Wine, and nothing lands anywhere else (the root of the drive above all). Run from a working folder that
# holds the package folders; each row prints where the files went.
table="$work/paths"
convert_row() {
  local system=$1 typed=$2 folder=$3 status=0
  mkdir -p "$table/$folder"
  cp "$data/converter/full/GroundTraffic.txt" "$table/$folder/"
  if [ "$system" = linux ]; then
    (cd "$table" && "$LIN_BUILD/tarvelo-converter" "$typed" 5 >"$work/row.txt") || status=$?
  else
    # A Windows console program writes in the ANSI code page.
    (cd "$table" && wine "$programs/tarvelo-converter.exe" "$typed" 5 | iconv -f CP1252 -t UTF-8 >"$work/row.txt") ||
      status=$?
  fi
  [ "$status" = 0 ] || { cat "$work/row.txt" >&2; fail "converter $system '$typed': exit $status"; }
  for f in Init.tvo Objects.tvo; do
    cmp -s "$table/$folder/$f" "$data/converter/full/expected_$f" ||
      fail "converter $system '$typed': no $f as expected beside the input in $folder"
    rm "$table/$folder/$f"
  done
  printf '  %-7s %-46s -> %s\n' "$system" "$typed" "$(grep -o 'Wrote Init.tvo file to .*' "$work/row.txt" | tr -d '\r' | sed 's/Wrote Init.tvo file to //')"
}
mkdir -p "$table"
wtable=$(winpath "$table")
echo "converter path table (working folder $table):"
convert_row linux "GroundTraffic.txt" .
convert_row linux "win1/GroundTraffic.txt" win1
convert_row linux "./win1/../win2/GroundTraffic.txt" win2
convert_row linux "$table/abs/GroundTraffic.txt" abs
convert_row linux "Zürich Ω/GroundTraffic.txt" "Zürich Ω"
convert_row windows "GroundTraffic.txt" .
convert_row windows "win1/GroundTraffic.txt" win1
convert_row windows 'win1\GroundTraffic.txt' win1
convert_row windows "${wtable//\\//}/abs/GroundTraffic.txt" abs
convert_row windows "$wtable\\abs\\GroundTraffic.txt" abs
convert_row windows "Usuário Zürich\\GroundTraffic.txt" "Usuário Zürich"
find "$table" -name '*.tvo*' | grep . && fail "the converter left files behind"
# A conversion that fails keeps the author's files as they were, on both systems.
for system in linux windows; do
  mkdir -p "$table/failed-$system"
  printf 'route 10 a b bus\n47 8\n-x 3\n' >"$table/failed-$system/GroundTraffic.txt"
  printf 'hand-written\n' >"$table/failed-$system/Init.tvo"
  printf 'hand-written\n' >"$table/failed-$system/Objects.tvo"
  status=0
  if [ $system = linux ]; then
    (cd "$table" && "$LIN_BUILD/tarvelo-converter" "failed-$system/GroundTraffic.txt" 5 >/dev/null) || status=$?
  else
    (cd "$table" && wine "$programs/tarvelo-converter.exe" "failed-$system/GroundTraffic.txt" 5 >/dev/null) || status=$?
  fi
  [ "$status" = 1 ] || fail "converter $system: a failed conversion gave exit $status"
  [ "$(cat "$table/failed-$system/Init.tvo" "$table/failed-$system/Objects.tvo")" = "hand-written
hand-written" ] || fail "converter $system: a failed conversion changed the author's files"
  [ "$(ls "$table/failed-$system" | wc -l)" = 3 ] || fail "converter $system: a failed conversion left files"
  echo "  $system: a failed conversion left Init.tvo and Objects.tvo untouched (exit 1)"
  rm -r "$table/failed-$system"
done
for drive_root in "$table/Init.tvo" "$table/Objects.tvo" "/Init.tvo" "/Objects.tvo"; do
  [ ! -e "$drive_root" ] || fail "the converter wrote $drive_root"
done

# tarvelo-lint.exe finds what the Linux lint finds (same summary and exit status), in the faulty fixture and
# in the good package given as a file inside it, from a folder whose Windows path holds non-ASCII letters.
lintdir="$work/Usuário Ω/lint"
mkdir -p "$lintdir"
cp -R "$data/lint/." "$data/lint-table/." "$lintdir/"
cp "$WIN_BUILD/tarvelo-lint.exe" "$programs/"
for target in "$lintdir" "$lintdir/Custom Scenery/Good/Objects.tvo"; do
  lin_status=0 win_status=0
  "$LIN_BUILD/tarvelo-lint" "$target" >"$work/lint-lin.txt" || lin_status=$?
  wine "$programs/tarvelo-lint.exe" "$(winpath "$target")" | tr -d '\r' >"$work/lint-win.txt" || win_status=$?
  [ "$lin_status" = "$win_status" ] || fail "lint $target: exit $lin_status on Linux, $win_status on Windows"
  [ "$(tail -n 1 "$work/lint-lin.txt")" = "$(tail -n 1 "$work/lint-win.txt")" ] ||
    fail "lint $target: '$(tail -n 1 "$work/lint-lin.txt")' on Linux, '$(tail -n 1 "$work/lint-win.txt")' on Windows"
  # One separator on Windows: the file of every finding is written with '\' alone, never mixed with '/'.
  mixed=$(sed -nE 's/^(.+): (error|warning): .*$/\1/p' "$work/lint-win.txt" | grep -F / || true)
  [ -z "$mixed" ] || fail "lint $target: tarvelo-lint.exe shows paths with '/': $(echo "$mixed" | head -n 3)"
  echo "lint $(basename "$target"): $(tail -n 1 "$work/lint-win.txt") on both (exit $win_status)"
done

for case in "$data"/generator/*/; do
  name=$(basename "$case")
  for form in once dialogue; do
    lin="$work/lin/generator-$name-$form" win="$work/win/generator-$name-$form/$airport"
    mkdir -p "$lin" "$win"
    cp "$case/doc.osm" "$lin/"
    cp "$case/doc.osm" "$win/"
    rm -f "$programs/TVO-Generator-Log.txt"
    lin_status=0 win_status=0
    if [ $form = once ]; then
      "$LIN_BUILD/tarvelo-generator" "$lin" >/dev/null || lin_status=$?
      wine "$programs/tarvelo-generator.exe" "$(winpath "$win")" >/dev/null || win_status=$?
    else
      # A wrong path first: the dialogue clears the screen and asks again.
      printf 'nowhere\n%s\nn\n' "$lin" | "$LIN_BUILD/tarvelo-generator" >/dev/null || lin_status=$?
      printf 'nowhere\r\n%s\r\nn\r\n' "$(winpath "$win")" | iconv -f UTF-8 -t CP1252 | wine "$programs/tarvelo-generator.exe" \
        >"$work/dialogue.txt" || win_status=$?
      [ "$(grep -o 'Would you like to perform another conversion' "$work/dialogue.txt" | wc -l)" -eq 1 ] ||
        fail "generator $name (dialogue): the dialogue did not go on after the wrong path"
    fi
    [ "$lin_status" = "$win_status" ] || fail "generator $name ($form): exit $lin_status on Linux, $win_status on Windows"
    [ -s "$programs/TVO-Generator-Log.txt" ] || fail "generator $name ($form): no log file beside the executable"
    files=(Objects.tvo)
    [ -f "$lin/Init.tvo" ] && files+=(Init.tvo)
    same_files "generator $name ($form)" "$lin" "$win" "${files[@]}"
  done
  echo "generator $name: equal in both forms, log beside the executable"
done
