#!/usr/bin/env bash
# Checks that no two files of the source include each other, directly or
# round a circle. A header and the source of the same name (screen.h and
# screen.cpp) count as one module, so a circle through a module's source is
# found as well: "a.cpp includes b.h, b.cpp includes a.h" is a circle. The
# edges go to tsort, which names every circle it has to break.
#
#   tools/include-circles.sh [TOP]      (default: the checkout holding this script)
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$top"
edges=$(mktemp)
loops=$(mktemp)
trap 'rm -f "$edges" "$loops"' EXIT
count=0
while IFS= read -r file; do
  [ -f "$file" ] || continue
  module=${file%.*}
  count=$((count + 1))
  # Every module is a node, so that one with no includes is counted too.
  echo "$module $module" >>"$edges"
  while IFS= read -r target; do
    if [ -f "$target" ]; then
      included=${target%.*}
    elif [ -f "$(dirname "$file")/$target" ]; then
      included=$(dirname "$file")/${target%.*}
    else
      continue
    fi
    [ "$included" = "$module" ] || echo "$module $included" >>"$edges"
  done < <(sed -n 's/^[ \t]*#[ \t]*include[ \t]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
if ! tsort "$edges" >/dev/null 2>"$loops"; then
  sed 's/^tsort: //' "$loops"
  echo "the modules of each list above include one another round a circle"
  exit 1
fi
modules=$(cut -d' ' -f1 "$edges" | sort -u | wc -l)
links=$(awk '$1 != $2' "$edges" | sort -u | wc -l)
echo "$count files, $modules modules, $links include links: no circle"
