#!/usr/bin/env bash
# Checks the small volumes of the scale set against outside tools and
# against the program:
#   - fsck.fat -n finds nothing to repair, and mdir and mattrib read the
#     whole tree, exactly the entries the generator says it wrote;
#   - the same shape made twice gives the same bytes;
#   - the generator's own count of what the walk maps and of what requires
#     backup, the floor reader's and the program's are one and the same;
#   - a root holding a file without an extension is mapped alike by the
#     floor reader and the program (the file is passed over), and a cut-off
#     image stops the floor reader with an error instead of an answer.
# The large shapes are checked the same way by hand (README, "Measured").
#
#   bench/check_scale_volumes.sh GENERATOR FLOOR_READER PROGRAM WORK_DIR [SHAPE...]
set -euo pipefail
generator=${1:?usage: check_scale_volumes.sh GENERATOR FLOOR_READER PROGRAM WORK_DIR [SHAPE...]}
floor=${2:?}
program=${3:?}
work=${4:?}
shift 4
generator=$(realpath "$generator")
floor=$(realpath "$floor")
program=$(realpath "$program")
shapes=("$@")
if [ ${#shapes[@]} -eq 0 ]; then
  shapes=(fat32-1000x10 chain-250 side-2000 wide-20000 fat16-8000x10 scattered-8g)
fi
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $*" >&2
  failures=$((failures + 1))
}

# A little-endian field of an image: field IMAGE OFFSET BYTES.
field() { od -An -tu"$3" -j "$2" -N "$3" "$1" | tr -d ' '; }

# The number just before word in text ("956 directories" -> 956).
number_before() { grep -oE "[0-9]+ $2" <<<"$1" | head -1 | cut -d' ' -f1 || true; }

for shape in "${shapes[@]}"; do
  image=$work/$shape.img
  summary=$("$generator" "$shape" "$image")
  echo "$summary"
  directories=$(number_before "$summary" "directories \(")
  files=$(number_before "$summary" "files \(")
  mapped=$(grep -oE "maps [0-9]+" <<<"$summary" | cut -d' ' -f2 || true)
  backup=$(grep -oE "[0-9]+ of them requiring backup" <<<"$summary" | cut -d' ' -f1 || true)

  if ! repair=$(fsck.fat -n "$image" 2>&1) || [ "$(wc -l <<<"$repair")" -ne 2 ]; then
    fail "$shape: fsck.fat -n found something to repair:"
    echo "$repair" | head -20 >&2
  fi
  # mdir lists every directory with a header of its own; mattrib names the
  # root, every directory and every file once. The listings go through files:
  # those of the large shapes run to hundreds of megabytes.
  if ! mdir -/ -i "$image" ::/ >"$work/listed" 2>&1; then
    fail "$shape: mdir -/ failed: $(head -3 "$work/listed")"
  elif [ "$(grep -c '^Directory for ' "$work/listed")" -ne $((directories + 1)) ]; then
    fail "$shape: mdir listed $(grep -c '^Directory for ' "$work/listed") directories, not $((directories + 1))"
  fi
  if ! mattrib -i "$image" -/ ::/ >"$work/attributes" 2>&1; then
    fail "$shape: mattrib -/ failed: $(head -3 "$work/attributes")"
  elif [ "$(wc -l <"$work/attributes")" -ne $((1 + directories + files + 5)) ]; then
    fail "$shape: mattrib named $(wc -l <"$work/attributes") entries, not $((1 + directories + files + 5))"
  fi

  # Reading a sparse image of gigabytes costs more than the rest of the
  # check: there the FATs and the tree as mattrib reads it are compared.
  "$generator" "$shape" "$work/again.img" >/dev/null
  if [ "$(stat -c %s "$image")" -le $((1 << 30)) ]; then
    cmp -s "$image" "$work/again.img" || fail "$shape: made twice, the images differ"
  else
    fats=$(($(field "$image" 14 2) * 512 + 2 * $(field "$image" 36 4) * 512))
    cmp -s -n "$fats" "$image" "$work/again.img" || fail "$shape: made twice, the FATs differ"
    mattrib -i "$work/again.img" -/ ::/ >"$work/again-attributes" 2>&1
    cmp -s "$work/attributes" "$work/again-attributes" || fail "$shape: made twice, the trees differ"
  fi
  rm -f "$work/again.img"

  if ! answer=$("$floor" "$image"); then
    fail "$shape: the floor reader failed"
  else
    floor_mapped=$(grep -oE "^directories [0-9]+" <<<"$answer" | cut -d' ' -f2 || true)
    floor_backup=$(grep -oE "requiring-backup [0-9]+" <<<"$answer" | cut -d' ' -f2 || true)
    [ "$floor_mapped $floor_backup" = "$mapped $backup" ] ||
      fail "$shape: the floor reader counts $floor_mapped / $floor_backup, the generator $mapped / $backup"
  fi
  # The screen log holds the last screen. With no keys the program stops at
  # its first key wait, where the counts stand, with status 1 for the keys
  # that ran out; with Esc, Esc, q it runs to its end with status 0.
  status=0
  (cd "$work" && "$program" --drive "C=$image" --headless --sound off --screen-log "$work/screen" \
    2>"$work/errors") || status=$?
  counted() { grep -a "$1" "$work/screen" | tail -1 | sed -E 's/.*= *([0-9]+).*/\1/' || true; }
  program_mapped=$(counted 'Total Directories on Drive')
  program_backup=$(counted 'Requiring Backup =')
  if [ "$status" -ne 1 ] || ! grep -q "no more typed-ahead keys" "$work/errors" ||
    [ "$program_mapped $program_backup" != "$mapped $backup" ]; then
    fail "$shape: the program (status $status, $(head -c 200 "$work/errors")) counts" \
      "$program_mapped / $program_backup, the generator $mapped / $backup"
  fi
  status=0
  (cd "$work" && "$program" --drive "C=$image" --headless --sound off --keys '\e\eq' \
    >/dev/null 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "$shape: the program ended with status $status after Esc, Esc, q"
  rm -f "$image" "$work/listed" "$work/attributes" "$work/again-attributes" "$work/screen" \
    "$work/errors"
done

# Damaged volumes, made from a small one. The root of fat32-1000x10 holds the
# label, IO.SYS, MSDOS.SYS and COMMAND.COM first: blanking COMMAND.COM's
# extension puts a file without one in the root.
image=$work/damaged.img
"$generator" fat32-1000x10 "$image" >/dev/null
data_offset=$((($(field "$image" 14 2) + 2 * $(field "$image" 36 4)) * 512))
root_offset=$((data_offset + ($(field "$image" 44 4) - 2) * 8 * 512))
[ "$(dd if="$image" bs=1 skip=$((root_offset + 3 * 32)) count=11 status=none)" = "COMMAND COM" ] ||
  fail "the fourth root entry of fat32-1000x10 is not COMMAND.COM"
printf '   ' | dd of="$image" bs=1 seek=$((root_offset + 3 * 32 + 8)) conv=notrunc status=none
message=$("$floor" "$image" 2>&1) ||
  fail "the floor reader stopped at a root holding a file without an extension: $message"
floor_directories=$(awk '{print $2}' <<<"$message")
status=0
check=$(cd "$work" && "$program" --drive "C=$image" --check 2>&1) || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 3 ] ||
  fail "the program ended with status $status on a root holding a file without an extension: $check"
grep -q " $floor_directories directories" <<<"$check" ||
  fail "the program and the floor reader count differently past a root file without an extension: $check / $message"

"$generator" fat32-1000x10 "$image" >/dev/null
truncate -s $((data_offset + 4096)) "$image"
if message=$("$floor" "$image" 2>&1); then
  fail "the floor reader answered for a cut-off image: $message"
fi
grep -q "ends inside the volume" <<<"$message" || fail "the floor reader's message does not say why: $message"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all scale-set checks passed"
