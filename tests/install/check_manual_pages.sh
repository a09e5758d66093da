#!/usr/bin/env bash
# The manual pages against the programs. Every option a page documents is
# one its program's --help shows, and the other way round, short forms (-h,
# -V) included; for stashfix the option table of docs/command-lines.md lists
# the same options too. Each page's DESCRIPTION and each program's --help
# name every kind of drive (a disk image, a partitioned disk image, a block
# device, a folder, a diskette box). The pages have the usual sections,
# render without a warning (groff -ww, man -l), and the version in their
# title line is the program's.
#
#   check_manual_pages.sh SOURCE_DIR STASHFIX [STASHFIX_DOS]
# STASHFIX_DOS is the stashfix-dos binary; when it is not given or not built,
# its page is checked without its --help, and a line says so.
set -euo pipefail
source_dir=${1:?usage: check_manual_pages.sh SOURCE_DIR STASHFIX [STASHFIX_DOS]}
stashfix=${2:?usage: check_manual_pages.sh SOURCE_DIR STASHFIX [STASHFIX_DOS]}
dos=${3:-}
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The lines after each .TP of a page's OPTIONS section, "\-" as "-".
page_option_lines() {
  awk '/^\.SH /{on = ($2 == "OPTIONS")} on && afterTp {print} {afterTp = ($0 == ".TP")}' "$1" |
    sed 's/\\-/-/g'
}
# The long option (or /C) each names, after its short form where it has one.
page_options() {
  page_option_lines "$1" | sed -nE 's;^[^-/]*(-[A-Za-z][^-]*)?(--[a-z][a-z-]*|/[A-Z]).*;\2;p' |
    sort -u
}
# The short forms: "-h" of ".BR -h ", " --help".
page_short_options() {
  page_option_lines "$1" | sed -nE 's;^[^-/]*(-[A-Za-z])[^-A-Za-z].*--[a-z].*;\1;p' |
    sort -u
}
# The options of --help: the lines that start with two blanks and the
# option, or its short form, a comma and the option.
help_options() {
  "$1" --help | sed -nE 's;^  (-[A-Za-z], )?(--[a-z][a-z-]*|/[A-Z]).*;\2;p' | sort -u
}
help_short_options() {
  "$1" --help | sed -nE 's;^  (-[A-Za-z]), --[a-z].*;\1;p' | sort -u
}
# A text with its line ends and runs of blanks as single blanks.
one_line() { tr -s ' \n\t' '   '; }
# A page's DESCRIPTION as man shows it.
page_description() {
  MANWIDTH=1000 LC_ALL=C man -l "$1" 2>/dev/null | awk '/^[A-Z]/{on = ($0 == "DESCRIPTION")} on'
}
# Every kind of drive the programs map, named in a text.
names_every_kind() {  # names_every_kind WHAT TEXT
  local kind
  for kind in '(disk|FAT|bare) images?' 'partitioned (hard-)?disk images?' 'block devices?' \
    'folders?' 'diskette'; do
    grep -qiE "$kind" <<<"$(one_line <<<"$2")" || fail "$1 does not name the drives of kind /$kind/"
  done
}
# The options of the table that starts with "| option | meaning |".
table_options() {
  awk '/^\| option \| meaning \|/{on = 1; next} on && !/^\|/{on = 0} on' "$1" |
    sed -nE 's;^\| `(--[a-z][a-z-]*).*;\1;p' | sort -u
}
same_options() {  # same_options WHAT_A LIST_A WHAT_B LIST_B
  if [ "$2" != "$4" ]; then
    fail "the options of $1 and $3 differ:"
    comm -23 <(echo "$2") <(echo "$4") | sed "s|^|  only in $1: |"
    comm -13 <(echo "$2") <(echo "$4") | sed "s|^|  only in $3: |"
  fi
}

check_page() {  # check_page PAGE PROGRAM_NAME
  local page=$1 name=$2 section warnings
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES \
    "SEE ALSO"; do
    grep -qx "\.SH \"\{0,1\}$section\"\{0,1\}" "$page" || fail "$page has no section $section"
  done
  for reference in 'mtools (1)' 'fsck.fat (8)' 'lp (1)'; do
    grep -q "^\.BR ${reference}" "$page" || fail "$page: SEE ALSO lacks ${reference/ /}"
  done
  for variable in COMSPEC STASHFIX_DRIVES STASHFIX_CONSOLE_COLOUR; do
    awk '/^\.SH /{on = ($2 == "ENVIRONMENT")} on' "$page" | grep -qx "\.B $variable" ||
      fail "$page: ENVIRONMENT lacks $variable"
  done
  warnings=$(groff -ww -z -man "$page" 2>&1) || fail "groff -ww -z -man $page failed"
  [ -z "$warnings" ] || fail "groff -ww warns about $page: $warnings"
  warnings=$(MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed"
  [ -z "$warnings" ] || fail "man -l warns about $page: $warnings"
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" || fail "man -l $page shows no NAME"
  echo "$page: $(page_options "$page" | wc -l) options, renders without a warning"
}

version_of_page() {  # "1.0.0" from .TH NAME 1 "YEAR" "Stashfix 1.0.0" ...
  sed -nE 's/^\.TH .* "Stashfix ([^"]*)".*/\1/p' "$1"
}

page=$source_dir/man/stashfix.1
check_page "$page" stashfix
same_options "man/stashfix.1" "$(page_options "$page")" "stashfix --help" \
  "$(help_options "$stashfix")"
same_options "man/stashfix.1" "$(page_short_options "$page")" "stashfix --help" \
  "$(help_short_options "$stashfix")"
same_options "man/stashfix.1" "$(page_options "$page")" "the table of docs/command-lines.md" \
  "$(table_options "$source_dir/docs/command-lines.md")"
names_every_kind "the DESCRIPTION of man/stashfix.1" "$(page_description "$page")"
names_every_kind "stashfix --help" "$("$stashfix" --help)"
grep -q '^\.I LPT1\.PRN$' "$page" || fail "$page: FILES lacks LPT1.PRN"
[ "stashfix $(version_of_page "$page")" = "$("$stashfix" --version | head -n 1)" ] ||
  fail "$page is of version $(version_of_page "$page"), stashfix says $("$stashfix" --version | head -n 1)"

page=$source_dir/man/stashfix-dos.1
check_page "$page" stashfix-dos
same_options "man/stashfix-dos.1" "$(page_options "$page")" "stashfix-dos --help" \
  "$(help_options "$dos")"
same_options "man/stashfix-dos.1" "$(page_short_options "$page")" "stashfix-dos --help" \
  "$(help_short_options "$dos")"
names_every_kind "the DESCRIPTION of man/stashfix-dos.1" "$(page_description "$page")"
names_every_kind "stashfix-dos --help" "$("$dos" --help)"
[ "stashfix-dos $(version_of_page "$page")" = "$("$dos" --version | head -n 1)" ] ||
  fail "$page is of version $(version_of_page "$page"), stashfix-dos says $("$dos" --version | head -n 1)"
# The help names the drive table, as the page does.
"$dos" --help | grep -q STASHFIX_DRIVES || fail "stashfix-dos --help does not name STASHFIX_DRIVES"

if [ "$failures" -gt 0 ]; then
  echo "$failures problems"
  exit 1
fi
echo "the manual pages agree with --help and docs/command-lines.md"
