// The files of a DOS backup set on its diskettes, byte for byte: each
// diskette holds BACKUP.nnn (the files' data, one after another) and
// CONTROL.nnn (a disk header, then directory blocks each followed by the
// file records of that directory on this diskette), nnn being the diskette's
// sequence number. Also the older form (BACKUPID.@@@ and a header in front
// of each backed-up file), which is only read. Numbers are little-endian,
// records packed, texts cp437 padded with NULs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/dos_date_time.h"
#include "platform/core/dos_error.h"
#include "platform/core/namespaces.h"

namespace stashfix::dos {

// True for a file that makes a drive start DOS (IO.SYS, MSDOS.SYS, IBMBIO.COM,
// IBMDOS.COM, COMMAND.COM) in the root (directory ""): never backed up from
// there, nor restored there.
bool IsRootSystemFile(std::string_view directory, std::string_view name);

// Throws DosError 57 of kind DamagedBackupSet at place (the set's file), whose
// Message is "damaged backup set: " and why: the set's files do not hold what
// the format says.
[[noreturn]] void RaiseDamagedBackupSet(std::string_view place, const std::string& why);
// The why of such an error (its Message after "damaged backup set: ").
std::string DamagedBackupSetReason(const DosError& error);

// The record lengths, which each record also holds in its first byte.
constexpr std::uint8_t DiskHeaderLength = 0x8B;
constexpr std::uint8_t DirectoryBlockLength = 0x46;
constexpr std::uint8_t FileRecordLength = 0x22;
// A file record with a 4-byte offset of extended attributes after it.
constexpr std::uint8_t LongFileRecordLength = 0x26;

// The disk header's byte at 0x8A on the set's last diskette.
constexpr std::uint8_t LastDisketteMark = 0xFF;
// Where that byte stands in CONTROL.nnn.
constexpr std::uint32_t LastDisketteMarkOffset = 0x8A;
// The next-block offset of a diskette's last directory block.
constexpr std::uint32_t NoNextBlock = 0xFFFFFFFF;
// Where a directory block's next-block offset stands in it, and its count of files.
constexpr std::uint32_t BlockFileCountOffset = 0x40;
constexpr std::uint32_t BlockNextOffset = 0x42;
// The longest directory path a block holds (63 bytes, its NUL included).
constexpr std::size_t MaxBackupPathLength = 62;
// The highest sequence number a set's diskette can have.
constexpr int MaxBackupSequence = 255;

// File record flags.
constexpr std::uint8_t LastPartFlag = 0x01;
constexpr std::uint8_t SuccessFlag = 0x02;

struct BackupFileRecord {
  std::string Name;  // "NAME.EXT" as find first returns it
  std::uint8_t Flags = LastPartFlag | SuccessFlag;
  std::uint32_t FileSize = 0;  // of the whole file
  std::uint16_t Part = 1;      // from 1
  std::uint32_t Offset = 0;    // of this part in BACKUP.nnn
  std::uint32_t Length = 0;    // of this part
  std::uint16_t Attributes = 0;
  DosStamp Stamp;
  std::uint32_t RecordOffset = 0;  // where the record stands in CONTROL.nnn (read only)
};

struct BackupDirectoryBlock {
  std::string Path;  // without drive and leading backslash ("UTIL\NEW"; "" for the root)
  std::vector<BackupFileRecord> Files;
  std::uint32_t BlockOffset = 0;  // where the block stands in CONTROL.nnn (read only)
  std::uint32_t NextBlock = NoNextBlock;
};

struct BackupControl {
  int Sequence = 0;
  bool LastDiskette = false;
  std::vector<BackupDirectoryBlock> Directories;  // in the order of their links
};

// The records as they are written.
std::string DiskHeaderBytes(int sequence, bool lastDiskette);
std::string DirectoryBlockBytes(std::string_view path, std::uint16_t fileCount,
                                std::uint32_t nextBlock);
std::string FileRecordBytes(const BackupFileRecord& record);

// Changes to the records of a CONTROL.nnn held in memory, at a block (or the
// header) that starts at blockOffset: a directory block's count of files and
// its next-block offset, and the header's last-diskette mark.
std::uint16_t BlockFileCount(std::string_view control, std::uint32_t blockOffset);
void SetBlockFileCount(std::string& control, std::uint32_t blockOffset, std::uint16_t fileCount);
void SetNextBlock(std::string& control, std::uint32_t blockOffset, std::uint32_t nextBlock);
void SetLastDisketteMark(std::string& control, bool lastDiskette);

// The names of a diskette's files and its label text ("BACKUP.001").
std::string BackupDataFileName(int sequence);
std::string BackupControlFileName(int sequence);
std::string BackupLabelText(int sequence);

// True when every part of path ("UTIL\NEW", "" for the root) is a DOS name
// ("." and ".." are not), so that a set's path can only name a directory
// below the root it is restored to.
bool IsValidBackupPath(std::string_view path);

// Reads only the disk header at the start of CONTROL.nnn: the sequence
// number and the last-diskette mark (Directories stays empty). Throws
// DosError 57 as ReadBackupControl does for a bad header.
BackupControl ReadBackupDiskHeader(std::string_view bytes);
// Reads CONTROL.nnn: the header, then the blocks from 0x8B on as their links
// lead, each with its records (each record's length from its first byte).
// Throws DosError 57 whose Message says what is damaged: a bad header or
// length byte, a link outside the file or back to a block already read, a
// record past the end, a name or path that is not a DOS name.
BackupControl ReadBackupControl(std::string_view bytes);

// The older form. BACKUPID.@@@ on each diskette.
constexpr std::size_t OlderFormRecordLength = 128;
struct OlderFormDisketteId {
  bool LastDiskette = false;
  int Diskette = 0;
  int Year = 0;
  int Month = 0;
  int Day = 0;
};
OlderFormDisketteId ReadOlderFormDisketteId(std::string_view bytes);
// The header in front of each backed-up file.
struct OlderFormFileHeader {
  bool LastPiece = false;
  int Piece = 0;
  std::string Path;  // the whole path without drive and leading backslash ("UTIL\A.TXT")
};
// Throws DosError 57 for a header that is too short or whose path is no DOS path.
OlderFormFileHeader ReadOlderFormFileHeader(std::string_view bytes);
// The name of the older form's diskette file.
constexpr std::string_view OlderFormIdFileName = "BACKUPID.@@@";

}  // namespace stashfix::dos
