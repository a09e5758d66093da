#!/usr/bin/env bash
# The examples of docs/many-images.md, taken from the page as it stands and
# run on a handful of images made here: check-image as the page writes it,
# the xargs -P fan-out on this machine, the GNU parallel fan-out with its
# machines replaced by this one (":"), and the jq lines that read the
# reports together. The images: the sample drive (19 of 41 directories need
# backup), a diskette with one directory of two needing it, one whose files
# are all backed up, one with no directory, and a file that is no volume.
#
#   check_many_images.sh SOURCE_DIR STASHFIX
set -euo pipefail
source_dir=$(realpath "${1:?usage: check_many_images.sh SOURCE_DIR STASHFIX}")
stashfix=${2:?usage: check_many_images.sh SOURCE_DIR STASHFIX}
page=$source_dir/docs/many-images.md
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
export MTOOLS_SKIP_CHECK=1

# The code block after the marker "<!-- example: NAME -->".
example() {
  awk -v marker="<!-- example: $1 -->" '
    $0 == marker {found = 1; next}
    found && /^```/ {if (inside) exit; inside = 1; next}
    inside {print}' "$page"
}
for name in check-image "one machine" "many machines" collect; do
  [ -n "$(example "$name")" ] || fail "$page has no example '$name'"
done

# stashfix by its name, as the page calls it.
mkdir -p "$scratch/bin"
ln -s "$(realpath "$stashfix")" "$scratch/bin/stashfix"
export PATH=$scratch/bin:$PATH
# GNU parallel's notice asks to be cited once; a scratch home has seen it.
export HOME=$scratch/home
mkdir -p "$HOME/.parallel"
touch "$HOME/.parallel/will-cite"

make_images() {  # make_images FOLDER
  local folder=$1
  mkdir -p "$folder"
  bash "$source_dir/samples/make_sample_drive.sh" "$folder/sample.img"
  echo "a file" >"$scratch/file.txt"
  mkfs.fat -C -n CHANGED "$folder/changed.img" 1440 >/dev/null
  mmd -i "$folder/changed.img" ::/WORK ::/DOS
  mcopy -i "$folder/changed.img" "$scratch/file.txt" ::/WORK/NEW.TXT
  mcopy -i "$folder/changed.img" "$scratch/file.txt" ::/DOS/OLD.TXT
  mattrib -i "$folder/changed.img" -a ::/DOS/OLD.TXT
  mkfs.fat -C -n CURRENT "$folder/current.img" 1440 >/dev/null
  mmd -i "$folder/current.img" ::/DOS
  mcopy -i "$folder/current.img" "$scratch/file.txt" ::/DOS/OLD.TXT
  mattrib -i "$folder/current.img" -a ::/DOS/OLD.TXT
  mkfs.fat -C -n EMPTY "$folder/empty.img" 1440 >/dev/null
  head -c 65536 /dev/zero >"$folder/broken.img"
}
# The lines of results.txt, sorted, without the reasons of unchecked ones.
results_of() {  # results_of FILE PREFIX
  sed -E 's/^(unchecked [^:]*):.*/\1/' "$1" | sed "s|$2||" | sort | tr '\n' ';'
}
expected="changed changed.img;changed sample.img;current current.img;current empty.img;unchecked broken.img;"
# The report of an image: "REQUIRING MAPPED FORMAT".
report_of() { jq -r '"\(.directories_requiring_backup) \(.directories_mapped) \(.format)"' "$1"; }
check_reports() {  # check_reports FOLDER WHAT
  [ "$(report_of "$1/sample.img.json")" = "19 41 stashfix-report/1" ] ||
    fail "$2: the sample's report says $(report_of "$1/sample.img.json")"
  [ "$(report_of "$1/changed.img.json")" = "1 2 stashfix-report/1" ] ||
    fail "$2: changed.img's report says $(report_of "$1/changed.img.json")"
  [ "$(report_of "$1/current.img.json")" = "0 1 stashfix-report/1" ] ||
    fail "$2: current.img's report says $(report_of "$1/current.img.json")"
  [ ! -e "$1/broken.img.json" ] || fail "$2: broken.img has a report"
}

# check-image as the page writes it.
work=$scratch/one
mkdir -p "$work"
example check-image >"$work/check-image"
chmod +x "$work/check-image"
make_images "$work/images"

# On one machine, with xargs -P.
(cd "$work" && bash -e -c "$(example "one machine")" >"$scratch/one.out" 2>&1) ||
  fail "the example 'one machine' failed: $(cat "$scratch/one.out")"
got=$(results_of "$work/results.txt" "images/")
[ "$got" = "$expected" ] || fail "xargs -P gave [$got], not [$expected]"
[ "$(head -n 1 "$scratch/one.out")" = 2 ] || fail "grep -c '^changed ' said $(head -n 1 "$scratch/one.out")"
grep -q "^unchecked images/broken.img: status 2: stashfix: --drive C=images/broken.img" "$scratch/one.out" ||
  fail "the unchecked image's line gives no reason: $(cat "$scratch/one.out")"
check_reports "$work/images" "xargs -P"

# The reports read together.
(cd "$work" && bash -e -c "$(example collect)" >"$scratch/collect.out" 2>&1) ||
  fail "the example 'collect' failed: $(cat "$scratch/collect.out")"
collected=$(cat "$scratch/collect.out")
grep -qx $'19\t41\timages/sample.img.json' <<<"$collected" || fail "jq gave no line of the sample: $collected"
grep -qxF $'images/changed.img.json\tC:\\WORK' <<<"$collected" ||
  fail "jq did not list C:\\WORK of changed.img: $collected"
[ "$(grep -cx $'images/sample.img.json\tC:\\\\[A-Z_].*' <<<"$collected")" = 19 ] ||
  fail "jq did not list the sample's 19 directories: $collected"
[ "$(tail -n 2 "$scratch/collect.out" | tr '\n' ' ')" = "20 0 " ] ||
  fail "the totals are $(tail -n 2 "$scratch/collect.out" | tr '\n' ' '), not 20 and 0"

# On many machines with GNU parallel: this machine stands for them all.
work=$scratch/many
mkdir -p "$work"
example check-image >"$work/check-image"
chmod +x "$work/check-image"
make_images "$work"
script=$(example "many machines" | sed -e "s|^cd /srv/images$|cd '$work'|" \
  -e 's|--sshlogin alpha,beta,:|--sshlogin :|')
grep -q -- "--sshlogin :" <<<"$script" || fail "the example 'many machines' names other logins: $script"
(bash -e -c "$script" >"$scratch/many.out" 2>&1) ||
  fail "the example 'many machines' failed: $(cat "$scratch/many.out")"
got=$(results_of "$work/results.txt" "./")
[ "$got" = "$expected" ] || fail "GNU parallel gave [$got], not [$expected]"
check_reports "$work" "GNU parallel"

if [ "$failures" -gt 0 ]; then
  echo "$failures problems"
  exit 1
fi
echo "the examples of docs/many-images.md check $(wc -l <"$work/results.txt") images each way"
