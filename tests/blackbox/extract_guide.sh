#!/usr/bin/env bash
# Writes every file the authors' guide shows into an X-Plane-like root: a fenced block right after a line
# '<!-- file: RELATIVE/PATH -->' becomes ROOT/RELATIVE/PATH, exactly as printed (LF line ends). The guide's
# object files are the author's own; each .obj that an extracted Objects.tvo names and that is not there
# gets an empty stand-in object, so that what is checked is the control files. Object paths are relative to
# the package's folder in "Custom Scenery", also for the sub-packages of a Packages.tvo.
#   extract_guide.sh GUIDE.md ROOT      prints the files it wrote, one per line
set -euo pipefail
guide=$1
root=$2
fence='```'
file=""
inblock=0
written=()
while IFS= read -r line || [ -n "$line" ]; do
  if [ "$inblock" = 1 ]; then
    if [ "$line" = "$fence" ]; then
      inblock=0
      file=""
    else
      printf '%s\n' "$line" >>"$root/$file"
    fi
  elif [[ "$line" =~ ^\<!--\ file:\ (.+)\ --\>$ ]]; then
    file=${BASH_REMATCH[1]}
  elif [ -n "$file" ] && [ "$line" = "$fence" ]; then
    if [ -e "$root/$file" ]; then
      echo "extract_guide: $guide shows $file twice" >&2
      exit 1
    fi
    mkdir -p "$(dirname "$root/$file")"
    : >"$root/$file"
    written+=("$file")
    inblock=1
  elif [ -n "$file" ] && [ -n "$line" ]; then
    echo "extract_guide: '<!-- file: $file -->' in $guide is not followed by a fenced block" >&2
    exit 1
  fi
done <"$guide"
if [ "$inblock" = 1 ]; then
  echo "extract_guide: the block of $file in $guide is not closed" >&2
  exit 1
fi

for file in "${written[@]}"; do
  [ "$(basename "$file")" = Objects.tvo ] || continue
  top=${file#Custom Scenery/}
  package="$root/Custom Scenery/${top%%/*}"
  # The object path is the second field of OBJECT, HIGHWAY, LOOP, TRAIN and TRAINCAR lines.
  grep -E '^(OBJECT|HIGHWAY|LOOP|TRAIN|TRAINCAR),' "$root/$file" | cut -d, -f2 | grep '\.obj$' | sort -u |
    while IFS= read -r object; do
      if [ ! -e "$package/$object" ]; then
        mkdir -p "$(dirname "$package/$object")"
        printf 'I\n800\nOBJ\n\nPOINT_COUNTS 0 0 0 0\n' >"$package/$object"
      fi
    done
done
printf '%s\n' "${written[@]}"
