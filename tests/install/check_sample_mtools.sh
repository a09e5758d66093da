#!/usr/bin/env bash
# tools/sample-mtools.sh on a sample drive made afresh: an mtools command
# reaches the partition (mdir lists C:\BATCH), mdel deletes one file there
# as the docs' RESTORE example does, fsck finds the partition clean before
# and after, and a missing image is refused.
#
#   check_sample_mtools.sh SOURCE_DIR
set -euo pipefail
source_dir=${1:?usage: check_sample_mtools.sh SOURCE_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
tool=$source_dir/tools/sample-mtools.sh
export SAMPLE_DRIVE=$scratch/sample-drive.img
bash "$source_dir/samples/make_sample_drive.sh" "$SAMPLE_DRIVE"

listing=$(bash "$tool" mdir ::/BATCH)
grep -qE '^GO +BAT ' <<<"$listing" || fail "mdir ::/BATCH does not list GO.BAT: $listing"
checked=$(bash "$tool" fsck 2>&1) || fail "fsck of the new sample failed: $checked"
bash "$tool" mdel ::/BATCH/GO.BAT
listing=$(bash "$tool" mdir ::/BATCH)
! grep -qE '^GO +BAT ' <<<"$listing" || fail "mdel ::/BATCH/GO.BAT left it: $listing"
checked=$(bash "$tool" fsck 2>&1) || fail "fsck after mdel failed: $checked"
grep -q 'sample-partition.img: [0-9]* files' <<<"$checked" || fail "fsck said: $checked"
status=0
SAMPLE_DRIVE=$scratch/none.img bash "$tool" mdir ::/ >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a missing sample drive gave status $status, not 2"

if [ "$failures" -gt 0 ]; then
  echo "$failures problems"
  exit 1
fi
echo "sample-mtools.sh lists, deletes and checks the sample's partition"
