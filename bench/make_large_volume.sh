#!/usr/bin/env bash
# Builds a large FAT32 volume for the listing benchmarks, the same for the
# same seed: 4 KiB clusters, 400 first-level directories with 19 below each
# over three more levels (8,000 directories), about ten files in each (about
# 80,000 files of 0 to 200 bytes, a quarter with the attribute byte exactly
# 0x20, the rest with the archive bit cleared), a few hidden, system and
# read-only files and directories as traps, and two directories of 300 files.
#
#   bench/make_large_volume.sh SEED OUT.img
set -euo pipefail
seed=${1:?usage: make_large_volume.sh SEED OUT.img}
out=${2:?usage: make_large_volume.sh SEED OUT.img}
export MTOOLS_SKIP_CHECK=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir "$tree"

# The plan: one line per directory ("D path") and per file ("F path size archive trap").
awk -v seed="$seed" -v root="$tree" '
function files(dir, count,    i, size, archive, trap) {
  for (i = 1; i <= count; i++) {
    size = int(rand() * 201)
    archive = rand() < 0.25 ? 1 : 0
    trap = ""
    r = rand()
    if (r < 0.002) trap = "h"; else if (r < 0.004) trap = "s"; else if (r < 0.006) trap = "r"
    printf "F %s/F%04d.DAT %d %d %s\n", dir, i, size, archive, trap
  }
}
function directory(path, count) {
  print "D " path
  files(path, count)
}
BEGIN {
  srand(seed)
  for (a = 1; a <= 400; a++) {
    top = sprintf("D%03d", a)
    directory(top, 10)
    n4 = 0
    for (b = 1; b <= 3; b++) {
      second = sprintf("%s/S%d", top, b)
      big = (a == 7 && b == 1) || (a == 321 && b == 3)
      directory(second, big ? 300 : 10)
      for (c = 1; c <= 2; c++) {
        third = sprintf("%s/T%d", second, c)
        directory(third, 10)
        deep = n4 < 8 ? 2 : 1
        for (d = 1; d <= deep && n4 < 10; d++) {
          n4++
          directory(sprintf("%s/U%d", third, d), 10)
        }
      }
    }
  }
}' >"$work/plan"

grep '^D ' "$work/plan" | cut -c3- | (cd "$tree" && xargs mkdir -p)
awk -v root="$tree" '
BEGIN { filler = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"; while (length(filler) < 256) filler = filler filler }
$1 == "F" { path = root "/" $2; printf "%s", substr(filler, 1, $3) > path; close(path) }' "$work/plan"

rm -f "$out"
mkfs.fat -C -F 32 -S 512 -s 8 -n LARGE "$out" $((640 * 1024)) >/dev/null
mcopy -s -i "$out" "$tree"/* ::/
# mcopy sets the archive bit on every file: clear it everywhere, then set it
# again on the quarter that is to need backup, many files to a call.
mattrib -i "$out" -a -/ ::/ >/dev/null
awk '$1 == "F" && $4 == 1 { print "::/" $2 }' "$work/plan" | xargs -d '\n' -n 4000 mattrib -i "$out" +a
for attribute in h s r; do
  awk -v t="$attribute" '$1 == "F" && $5 == t { print "::/" $2 }' "$work/plan" |
    xargs -r -d '\n' -n 4000 mattrib -i "$out" "+$attribute"
done
# Directory traps below the first level: not mapped, nor anything below them.
mattrib -i "$out" +h ::/D010/S2
mattrib -i "$out" +s ::/D020/S3
mattrib -i "$out" +r ::/D030/S1
mattrib -i "$out" +a ::/D040/S2
echo "$(grep -c '^D ' "$work/plan") directories and $(grep -c '^F ' "$work/plan") files in $out"
