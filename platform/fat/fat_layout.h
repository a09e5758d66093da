// The FAT file system's on-disk layout: the byte offsets of the boot
// sector's fields, of the FAT32 FSInfo sector, of a directory entry and of the
// MBR partition table, the marks stored in them and the values of FAT entries.
// Every number the FAT code reads from or writes to a volume is named here,
// but for the packing of DOS dates and times (platform/core/dos_date_time).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/namespaces.h"

namespace stashfix::fat {

// The boot sector and its BIOS parameter block, at the start of the volume.
namespace BootSector {
constexpr std::size_t Jump = 0x00;               // 3 bytes: EB xx 90 or E9 xx xx
constexpr std::size_t OemName = 0x03;            // 8 bytes
constexpr std::size_t BytesPerSector = 0x0B;     // 2 bytes
constexpr std::size_t SectorsPerCluster = 0x0D;  // 1 byte
constexpr std::size_t ReservedSectors = 0x0E;    // 2 bytes
constexpr std::size_t FatCount = 0x10;           // 1 byte
constexpr std::size_t RootEntryCount = 0x11;     // 2 bytes, 0 on FAT32
constexpr std::size_t TotalSectors16 = 0x13;     // 2 bytes, 0 when TotalSectors32 holds it
constexpr std::size_t Media = 0x15;              // 1 byte, the media descriptor
constexpr std::size_t FatSectors16 = 0x16;       // 2 bytes, 0 on FAT32
constexpr std::size_t SectorsPerTrack = 0x18;    // 2 bytes
constexpr std::size_t HeadCount = 0x1A;          // 2 bytes
constexpr std::size_t HiddenSectors = 0x1C;      // 4 bytes
constexpr std::size_t TotalSectors32 = 0x20;     // 4 bytes

// FAT12 and FAT16: the extended parameter block after the common one.
constexpr std::size_t DriveNumber = 0x24;        // 1 byte
constexpr std::size_t ExtendedSignature = 0x26;  // 1 byte, 0x29 when the next three fields hold
constexpr std::size_t VolumeSerial = 0x27;       // 4 bytes
constexpr std::size_t VolumeLabel = 0x2B;        // 11 bytes
constexpr std::size_t FileSystemType = 0x36;     // 8 bytes, "FAT12   " or "FAT16   "
constexpr std::size_t BootCode = 0x3E;

// FAT32: its own fields in place of the extended block above.
constexpr std::size_t FatSectors32 = 0x24;       // 4 bytes
constexpr std::size_t ExtendedFlags = 0x28;      // 2 bytes
constexpr std::size_t FileSystemVersion = 0x2A;  // 2 bytes
constexpr std::size_t RootCluster = 0x2C;        // 4 bytes
constexpr std::size_t FsInfoSector = 0x30;       // 2 bytes
constexpr std::size_t BackupBootSector = 0x32;   // 2 bytes
constexpr std::size_t DriveNumber32 = 0x40;
constexpr std::size_t ExtendedSignature32 = 0x42;
constexpr std::size_t VolumeSerial32 = 0x43;
constexpr std::size_t VolumeLabel32 = 0x47;
constexpr std::size_t FileSystemType32 = 0x52;  // "FAT32   "
constexpr std::size_t BootCode32 = 0x5A;

constexpr std::size_t Signature = 0x1FE;  // 2 bytes: 0x55 0xAA
constexpr std::uint8_t SignatureByte0 = 0x55;
constexpr std::uint8_t SignatureByte1 = 0xAA;
constexpr std::uint8_t ExtendedSignatureMark = 0x29;
constexpr std::size_t Bytes = 512;  // what is read of it, whatever the sector size
constexpr std::size_t VolumeLabelBytes = 11;
constexpr char NoLabel[] = "NO NAME    ";  // the label field of a volume without a label
constexpr std::size_t OemNameBytes = 8;
constexpr std::size_t FileSystemTypeBytes = 8;
// ExtendedFlags (FAT32): bit 7 set when only one FAT is kept up to date, the
// one whose number bits 0-3 hold.
constexpr std::uint32_t SingleActiveFat = 0x80;
constexpr std::uint32_t ActiveFatMask = 0x0F;
constexpr std::uint8_t JumpShort = 0xEB;  // EB xx 90: a short jump over the parameter block
constexpr std::uint8_t JumpNear = 0xE9;   // E9 xx xx
constexpr std::uint8_t Nop = 0x90;
}  // namespace BootSector

// The values of a FAT entry: 0 free, a cluster number (the next cluster of
// the chain), the bad-cluster mark, or from EndOfChainFirst on the end of a
// chain. Entries 0 and 1 hold the media byte and end marks.
namespace FatEntry {
constexpr std::uint32_t Free = 0;
constexpr std::uint32_t FirstDataCluster = 2;
constexpr std::uint32_t EndOfChain12 = 0xFFF;  // what is written at a chain's end
constexpr std::uint32_t EndOfChain16 = 0xFFFF;
constexpr std::uint32_t EndOfChain32 = 0x0FFFFFFF;
constexpr std::uint32_t EndOfChainFirst12 = 0xFF8;  // from here on an entry ends a chain
constexpr std::uint32_t EndOfChainFirst16 = 0xFFF8;
constexpr std::uint32_t EndOfChainFirst32 = 0x0FFFFFF8;
constexpr std::uint32_t Mask32 = 0x0FFFFFFF;  // the top four bits of a FAT32 entry are kept
}  // namespace FatEntry

// FAT32's FSInfo sector: a hint of the free cluster count and of where to
// look for the next free cluster.
namespace FsInfo {
constexpr std::size_t LeadSignature = 0x000;    // 4 bytes: 0x41615252
constexpr std::size_t StructSignature = 0x1E4;  // 4 bytes: 0x61417272
constexpr std::size_t FreeCount = 0x1E8;        // 4 bytes, 0xFFFFFFFF when unknown
constexpr std::size_t NextFree = 0x1EC;         // 4 bytes, 0xFFFFFFFF when unknown
constexpr std::size_t TrailSignature = 0x1FC;   // 4 bytes: 0xAA550000
constexpr std::uint32_t LeadSignatureValue = 0x41615252;
constexpr std::uint32_t StructSignatureValue = 0x61417272;
constexpr std::uint32_t TrailSignatureValue = 0xAA550000;
constexpr std::uint32_t Unknown = 0xFFFFFFFF;
constexpr std::size_t Bytes = 512;
}  // namespace FsInfo

// A 32-byte directory entry.
namespace DirectoryEntry {
constexpr std::size_t Name = 0;               // 11 bytes, blank-padded 8 + 3
constexpr std::size_t Attributes = 11;        // 1 byte
constexpr std::size_t CaseFlags = 12;         // 1 byte, lower-case name/extension hints
constexpr std::size_t CreationTenths = 13;    // 1 byte
constexpr std::size_t CreationTime = 14;      // 2 bytes
constexpr std::size_t CreationDate = 16;      // 2 bytes
constexpr std::size_t AccessDate = 18;        // 2 bytes
constexpr std::size_t FirstClusterHigh = 20;  // 2 bytes, FAT32 only
constexpr std::size_t WriteTime = 22;         // 2 bytes, DOS time
constexpr std::size_t WriteDate = 24;         // 2 bytes, DOS date
constexpr std::size_t FirstClusterLow = 26;   // 2 bytes
constexpr std::size_t FileSize = 28;          // 4 bytes
constexpr std::size_t Bytes = 32;

// The first name byte's marks.
constexpr std::uint8_t EndMark = 0x00;      // this and every later entry are unused
constexpr std::uint8_t DeletedMark = 0xE5;  // a deleted entry
constexpr std::uint8_t KanjiE5Mark = 0x05;  // stands for a name that starts with 0xE5
constexpr std::uint8_t DotMark = '.';       // "." and ".."

// An entry whose attribute bits 0-5 are exactly 0x0F is a piece of a long name.
constexpr std::uint8_t LongNameAttributes = 0x0F;
constexpr std::uint8_t LongNameAttributeMask = 0x3F;
constexpr std::size_t LongNameOrder = 0;      // 1 byte: piece number from 1, 0x40 on the last
constexpr std::size_t LongNameChecksum = 13;  // 1 byte, of the 8.3 name it belongs to
constexpr std::uint8_t LongNameLastPiece = 0x40;
constexpr std::uint8_t LongNameOrderMask = 0x1F;
constexpr char DotName[] = ".          ";
constexpr char DotDotName[] = "..         ";
}  // namespace DirectoryEntry

// The MBR partition table of a hard-disk image.
namespace PartitionTable {
constexpr std::size_t FirstEntry = 446;
constexpr std::size_t EntryBytes = 16;
constexpr int EntryCount = 4;
// Within an entry:
constexpr std::size_t Status = 0;        // 1 byte, 0x80 active
constexpr std::size_t Type = 4;          // 1 byte
constexpr std::size_t FirstSector = 8;   // 4 bytes, LBA
constexpr std::size_t SectorCount = 12;  // 4 bytes
constexpr std::size_t SectorBytes = 512;
}  // namespace PartitionTable

// Little-endian loaders and storers for on-disk fields.
inline std::uint32_t Load16(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8;
}
inline std::uint32_t Load32(const std::uint8_t* bytes) {
  return Load16(bytes) | Load16(bytes + 2) << 16;
}
inline void Store16(std::uint8_t* bytes, std::uint32_t value) {
  bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}
inline void Store32(std::uint8_t* bytes, std::uint32_t value) {
  Store16(bytes, value & 0xFFFF);
  Store16(bytes + 2, value >> 16);
}

}  // namespace stashfix::fat
