#!/usr/bin/env bash
# mtools and fsck.fat on the sample drive. The sample is a partitioned disk
# image whose FAT16 partition starts 1 MiB into it, so mtools reaches the
# partition as IMAGE@@1M; fsck.fat takes no offset and checks a copy of the
# partition (read-only: -n).
#
#   tools/sample-mtools.sh MTOOLS_COMMAND ARGS...   e.g. mdir ::/DOS, mdel ::/BATCH/BACKUP.BAT
#   tools/sample-mtools.sh fsck                     fsck.fat -n on the partition
#
# SAMPLE_DRIVE names another image of that layout (default build/sample/sample-drive.img,
# which tools/run-sample.sh makes).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
image=${SAMPLE_DRIVE:-$top/build/sample/sample-drive.img}
offset_mib=1
command=${1:?usage: sample-mtools.sh MTOOLS_COMMAND ARGS... | fsck}
shift
[ -f "$image" ] || { echo "sample-mtools.sh: no sample drive $image (run tools/run-sample.sh first)" >&2; exit 2; }
if [ "$command" = fsck ]; then
  folder=$(mktemp -d)
  trap 'rm -rf "$folder"' EXIT
  dd if="$image" of="$folder/sample-partition.img" bs=1M skip="$offset_mib" status=none
  status=0
  fsck.fat -n "$folder/sample-partition.img" || status=$?
  exit "$status"
fi
export MTOOLS_SKIP_CHECK=1
exec "$command" -i "$image@@${offset_mib}M" "$@"
