#!/usr/bin/env bash
# The fuzzer's seeds: a 64 KiB FAT12 volume with a few directories, files,
# attributes and a long name, and the same volume behind an MBR partition table.
#   make_fuzz_seed.sh OUTDIR
set -euo pipefail
out=${1:?usage: make_fuzz_seed.sh OUTDIR}
mkdir -p "$out"
export MTOOLS_SKIP_CHECK=1
image=$out/bare.img
rm -f "$image"
mkfs.fat -C -F 12 -S 512 -s 1 -f 1 -r 32 -n SEED "$image" 64 >/dev/null
mmd -i "$image" ::/DOS ::/UTIL ::/UTIL/SUB ::/UTIL/SUB/DEEP ::/DATA.OLD "::/Long Name"
printf 'x' >"$out/file"
mcopy -i "$image" "$out/file" ::/DUMMY
mcopy -i "$image" "$out/file" ::/UTIL/A.TXT
mcopy -i "$image" "$out/file" ::/UTIL/SUB/B.TXT
mattrib -i "$image" +h ::/DOS
mattrib -i "$image" +r -a ::/UTIL/A.TXT
rm -f "$out/file"
disk=$out/partitioned.img
{ head -c 446 /dev/zero
  printf '\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x80\x00\x00\x00'
  head -c 48 /dev/zero
  printf '\x55\xAA'
  cat "$image"; } >"$disk"
