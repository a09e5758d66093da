#!/usr/bin/env bash
# Builds the sample drive: a 32 MiB hard-disk image with an MBR partition
# table and one FAT16 partition, laid out like a DOS PC of the early nineties.
# Files that changed since the last backup keep their archive bit; the rest
# have it cleared, as BACKUP leaves them. Nineteen directories require
# backup, so the listing runs to two pages.
#
#   samples/make_sample_drive.sh OUT.img
set -euo pipefail
out=${1:?usage: make_sample_drive.sh OUT.img}
export MTOOLS_SKIP_CHECK=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

disk_sectors=65536   # 32 MiB
first_sector=2048    # partition starts at 1 MiB
part_sectors=$((disk_sectors - first_sector))

# Little-endian 32-bit value as printf escapes.
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) \
  $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }

rm -f "$out"
truncate -s $((disk_sectors * 512)) "$out"
# Partition entry 1: active, type 0x04 (FAT16 under 32 MiB), LBA start and size.
entry="\\x80\\x20\\x21\\x00\\x04\\xfe\\xff\\xff$(le32 $first_sector)$(le32 $part_sectors)"
printf "$entry" | dd of="$out" bs=1 seek=446 conv=notrunc status=none
printf '\x55\xaa' | dd of="$out" bs=1 seek=510 conv=notrunc status=none
mkfs.fat -F 16 -n SAMPLE -i 19930305 -h $first_sector --offset $first_sector "$out" $((part_sectors / 2)) \
  >/dev/null
drive="$out@@$((first_sector * 512))"

# The tree is written entry by entry in the order listed here, so that the
# directories' disk order (which the listing keeps below the first level) is
# the same on every machine.
made_dirs=" "
dir() {  # dir PATH: makes the directory and those above it, once each
  local parent
  parent=$(dirname "$1")
  [ "$parent" = "." ] || dir "$parent"
  case "$made_dirs" in *" $1 "*) return ;; esac
  mmd -i "$drive" "::/$1"
  made_dirs="$made_dirs$1 "
}
file() {  # file PATH [BYTES]: a small file with some text in it
  local parent
  parent=$(dirname "$1")
  [ "$parent" = "." ] || dir "$parent"
  head -c "${2:-300}" /dev/zero | tr '\0' 'x' >"$work/content"
  mcopy -i "$drive" "$work/content" "::/$1"
}
for f in COMMAND.COM AUTOEXEC.BAT CONFIG.SYS; do file "$f" 900; done
for f in FORMAT.COM XCOPY.EXE BACKUP.EXE RESTORE.EXE EDIT.COM QBASIC.EXE MEM.EXE \
  CHKDSK.EXE SYS.COM ANSI.SYS HIMEM.SYS EMM386.EXE KEYB.COM MODE.COM; do
  file "DOS/$f" 2000
done
file DOS/TEMP/README.TXT
file UTIL/LIST.COM
file UTIL/PKZIP.EXE
file UTIL/NEW/SCAN.EXE
file UTIL/NEW/SCAN.DAT
file UTIL/ARC/ARC.EXE
file GAMES/CHESS/CHESS.EXE
file GAMES/CHESS/OPENINGS.DAT
file GAMES/TETRIS/TETRIS.EXE
file GAMES/SAVES/CHESS.SAV
file GAMES/SAVES/TETRIS.HI
file WORK/LETTERS/BANK.LTR
file WORK/LETTERS/LANDLORD.LTR
file WORK/REPORTS/Q3.RPT
file WORK/REPORTS/Q4.RPT
file WORK/BUDGET/1993.WK1
file WORK/PROJECTS/PLAN.TXT
file WORK/PROJECTS/ALPHA/PLAN.DOC
file WORK/PROJECTS/BETA/NOTES.TXT
file WORK/PROJECTS/GAMMA/OLD.TXT
file WP/WP.EXE 4000
file WP/DOCS/MEMO.DOC
file WP/DOCS/MINUTES.DOC
file WP/MACROS/SIGN.WPM
file LOTUS/123.EXE 4000
file LOTUS/SHEETS/SALES.WK1
file DBASE/DBASE.EXE 4000
file DBASE/DATA/CLIENTS.DBF
file WINDOWS/WIN.COM
file WINDOWS/SYSTEM/VGA.DRV
file MOUSE/MOUSE.COM
file TEMP/~WRK0001.TMP
file BATCH/GO.BAT
file BATCH/BACKUPS.BAT
file PROGRAMS/C/CC.EXE 4000
file PROGRAMS/C/SRC/MAIN.C
file PROGRAMS/C/SRC/UTIL.C
file PROGRAMS/C/INCLUDE/STDIO.H
file PROGRAMS/PASCAL/HELLO.PAS
file PROGRAMS/BASIC/GAME.BAS
file MAIL/ADDRESS.LST
file MAIL/INBOX/MSG0001.TXT
file MAIL/SENT/MSG0002.TXT
file NOTES/PHONE.TXT
file _TMP/SCRATCH.TXT
file DATA.OLD/ARCHIVE.DAT
dir WORK/PROJECTS/GAMMA/EMPTY

# MSDOS.SYS and IO.SYS are hidden system files in the root.
file IO.SYS 1000
file MSDOS.SYS 1000
mattrib -i "$drive" +h +s ::/IO.SYS ::/MSDOS.SYS

# Everything was backed up once ...
mattrib -i "$drive" -a -/ ::/ >/dev/null
mattrib -i "$drive" -a ::/COMMAND.COM ::/AUTOEXEC.BAT ::/CONFIG.SYS
# ... and since then these files were written again.
changed=(
  UTIL/NEW/SCAN.DAT GAMES/SAVES/CHESS.SAV WORK/LETTERS/BANK.LTR WORK/REPORTS/Q4.RPT
  WORK/BUDGET/1993.WK1 WORK/PROJECTS/ALPHA/PLAN.DOC WORK/PROJECTS/BETA/NOTES.TXT
  WP/DOCS/MEMO.DOC LOTUS/SHEETS/SALES.WK1 DBASE/DATA/CLIENTS.DBF TEMP/~WRK0001.TMP
  BATCH/GO.BAT PROGRAMS/C/SRC/MAIN.C PROGRAMS/PASCAL/HELLO.PAS PROGRAMS/BASIC/GAME.BAS
  MAIL/ADDRESS.LST MAIL/INBOX/MSG0001.TXT NOTES/PHONE.TXT _TMP/SCRATCH.TXT
  AUTOEXEC.BAT DATA.OLD/ARCHIVE.DAT
)
for f in "${changed[@]}"; do mattrib -i "$drive" +a "::/$f"; done
# A read-only file with the archive bit does not make its directory require backup.
mattrib -i "$drive" +r +a ::/WINDOWS/WIN.COM
