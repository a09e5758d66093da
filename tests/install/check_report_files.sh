#!/usr/bin/env bash
# The example of docs/report-format.md that hands the changed files to tar,
# taken from the page as it stands and run on a folder drive made here: tar
# gets every file that requires backup, by its host name (the root's own
# and those below directories the mapping passes over included, a name with
# a line feed in it too), and none that is backed up.
#
#   check_report_files.sh SOURCE_DIR STASHFIX
set -euo pipefail
source_dir=$(realpath "${1:?usage: check_report_files.sh SOURCE_DIR STASHFIX}")
stashfix=$(realpath "${2:?usage: check_report_files.sh SOURCE_DIR STASHFIX}")
page=$source_dir/docs/report-format.md
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The code block after the marker "<!-- example: NAME -->".
example() {
  awk -v marker="<!-- example: $1 -->" '
    $0 == marker {found = 1; next}
    found && /^```/ {if (inside) exit; inside = 1; next}
    inside {print}' "$page"
}
script=$(example report-files)
[ -n "$script" ] || { echo "FAIL: $page has no example 'report-files'"; exit 1; }

# stashfix by its name, as the page calls it.
mkdir -p "$scratch/bin"
ln -s "$stashfix" "$scratch/bin/stashfix"
export PATH=$scratch/bin:$PATH

# A DOS emulator's C: folder. A file without user.DOSATTRIB was never backed
# up (its archive bit is set); 0x00 is one BACKUP cleared.
c=$scratch/dosbox/c
put() { mkdir -p "$(dirname "$c/$1")"; echo "$1" >"$c/$1"; }
# (setfattr takes a value in quotation marks as text, 0x... as hex bytes.)
backed_up() { put "$1"; setfattr -n user.DOSATTRIB -v '"0x00"' "$c/$1"; }
put AUTOEXEC.BAT
backed_up CONFIG.SYS
put "Work/Letter to Ann.doc"
put "Work/two"$'\n'"lines.txt"
backed_up Work/OLD.TXT
put "Work/Old Letters.bak/Dear Sir.txt"
put "Work/Old Letters.bak/2019/tax.txt"
put Projects/Secret/plan.txt
backed_up Projects/Secret/done.txt
setfattr -n user.DOSATTRIB -v '"0x12"' "$c/Projects/Secret"
backed_up Projects/readme.txt

(cd "$scratch" && bash -c "$script") >"$scratch/out.txt" 2>&1 || true
[ -s "$scratch/changed.tar" ] || { echo "FAIL: no changed.tar: $(cat "$scratch/out.txt")"; exit 1; }
# (tar lists the line feed as \n.)
got=$(tar -tf "$scratch/changed.tar" | sort)
expected=$(printf '%s\n' AUTOEXEC.BAT "Work/Letter to Ann.doc" 'Work/two\nlines.txt' \
  "Work/Old Letters.bak/Dear Sir.txt" "Work/Old Letters.bak/2019/tax.txt" \
  Projects/Secret/plan.txt | sort)
if [ "$got" != "$expected" ]; then
  echo "FAIL: tar holds"
  echo "$got"
  echo "and not"
  echo "$expected"
  exit 1
fi
# The bytes came along as they are.
mkdir "$scratch/back"
tar -C "$scratch/back" -xf "$scratch/changed.tar"
diff -r "$scratch/back/Work/Old Letters.bak" "$c/Work/Old Letters.bak" >/dev/null ||
  { echo "FAIL: the files below Old Letters.bak came back otherwise"; exit 1; }
echo "the report-files example hands $(wc -l <<<"$got") changed files to tar"
