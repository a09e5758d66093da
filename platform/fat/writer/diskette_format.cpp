#include "platform/fat/writer/diskette_format.h"

#include <cstring>

#include "platform/core/dos_error.h"
#include "platform/fat/fat_layout.h"

namespace stashfix::fat {

namespace {

constexpr std::uint32_t SectorBytes = 512;
constexpr std::uint8_t FatCopies = 2;
constexpr std::uint16_t ReservedSectors = 1;
constexpr char OemName[] = "MSDOS5.0";  // the name DOS and its successors expect of a diskette
constexpr char FileSystemName[] = "FAT12   ";
constexpr std::uint8_t DisketteDriveNumber = 0x00;
constexpr std::uint16_t BootLoadAddress = 0x7C00;  // where the BIOS loads a boot sector

// The boot code, x86 real mode, at DisketteBootCodeOffset: it sets up its
// segments and stack, writes the message after it with the BIOS teletype
// service (INT 10h, AH 0Eh), waits for a key (INT 16h, AH 0), and asks the
// BIOS to boot again (INT 19h); should that return, it stops there.
// The two bytes after the opcode BE are the message's address, filled in.
constexpr std::uint8_t BootCode[] = {
    0xFA,              // cli
    0x31, 0xC0,        // xor ax, ax
    0x8E, 0xD8,        // mov ds, ax
    0x8E, 0xD0,        // mov ss, ax
    0xBC, 0x00, 0x7C,  // mov sp, 7C00h
    0xFB,              // sti
    0xFC,              // cld
    0xBE, 0x00, 0x00,  // mov si, message
    0xAC,              // next: lodsb
    0x84, 0xC0,        // test al, al
    0x74, 0x09,        // jz wait
    0xB4, 0x0E,        // mov ah, 0Eh
    0xBB, 0x07, 0x00,  // mov bx, 0007h (page 0, light grey)
    0xCD, 0x10,        // int 10h
    0xEB, 0xF2,        // jmp next
    0x31, 0xC0,        // wait: xor ax, ax
    0xCD, 0x16,        // int 16h
    0xCD, 0x19,        // int 19h
    0xEB, 0xFE,        // jmp $
};
constexpr std::size_t MessageAddressAt = 13;  // within BootCode

void PutText(std::uint8_t* at, const char* text, std::size_t length) {
  std::memcpy(at, text, length);
}

void WriteAll(VolumeFile& file, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  WriteVolumeBytes(file, offset, bytes.size(), bytes.data());
}

}  // namespace

const char DisketteBootMessage[] =
    "\r\nThis diskette is not a system disk.\r\nRemove it and press any key to restart.\r\n";

const std::vector<DisketteGeometry>& DisketteGeometries() {
  // size, sectors, per track, heads, root entries, sectors per cluster, FAT sectors, media
  static const std::vector<DisketteGeometry> geometries{
      {160, 320, 8, 1, 64, 1, 1, 0xFE},     {180, 360, 9, 1, 64, 1, 2, 0xFC},
      {320, 640, 8, 2, 112, 2, 1, 0xFF},    {360, 720, 9, 2, 112, 2, 2, 0xFD},
      {720, 1440, 9, 2, 112, 2, 3, 0xF9},   {1200, 2400, 15, 2, 224, 1, 7, 0xF9},
      {1440, 2880, 18, 2, 224, 1, 9, 0xF0}, {2880, 5760, 36, 2, 240, 2, 9, 0xF0},
  };
  return geometries;
}

const DisketteGeometry* DisketteGeometryOf(int sizeKb) {
  for (const DisketteGeometry& geometry : DisketteGeometries()) {
    if (geometry.SizeKb == sizeKb)
      return &geometry;
  }
  return nullptr;
}

std::uint32_t DisketteSerialNumber(int year, int month, int day, int hours, int minutes,
                                   int seconds, int hundredths) {
  const std::uint32_t low =
      static_cast<std::uint32_t>((month << 8 | day) + (seconds << 8 | hundredths)) & 0xFFFF;
  const std::uint32_t high = static_cast<std::uint32_t>((hours << 8 | minutes) + year) & 0xFFFF;
  return high << 16 | low;
}

std::array<std::uint8_t, 512> DisketteBootSector(const DisketteGeometry& geometry,
                                                 const std::optional<PaddedName>& label,
                                                 std::uint32_t serial) {
  std::array<std::uint8_t, 512> boot{};
  boot[BootSector::Jump] = BootSector::JumpShort;
  boot[BootSector::Jump + 1] = static_cast<std::uint8_t>(DisketteBootCodeOffset - 2);
  boot[BootSector::Jump + 2] = BootSector::Nop;
  PutText(boot.data() + BootSector::OemName, OemName, BootSector::OemNameBytes);
  Store16(boot.data() + BootSector::BytesPerSector, SectorBytes);
  boot[BootSector::SectorsPerCluster] = geometry.SectorsPerCluster;
  Store16(boot.data() + BootSector::ReservedSectors, ReservedSectors);
  boot[BootSector::FatCount] = FatCopies;
  Store16(boot.data() + BootSector::RootEntryCount, geometry.RootEntries);
  Store16(boot.data() + BootSector::TotalSectors16, geometry.Sectors);
  boot[BootSector::Media] = geometry.Media;
  Store16(boot.data() + BootSector::FatSectors16, geometry.FatSectors);
  Store16(boot.data() + BootSector::SectorsPerTrack, geometry.SectorsPerTrack);
  Store16(boot.data() + BootSector::HeadCount, geometry.Heads);
  boot[BootSector::DriveNumber] = DisketteDriveNumber;
  boot[BootSector::ExtendedSignature] = BootSector::ExtendedSignatureMark;
  Store32(boot.data() + BootSector::VolumeSerial, serial);
  if (label)
    std::memcpy(boot.data() + BootSector::VolumeLabel, label->data(), label->size());
  else
    PutText(boot.data() + BootSector::VolumeLabel, BootSector::NoLabel,
            BootSector::VolumeLabelBytes);
  PutText(boot.data() + BootSector::FileSystemType, FileSystemName,
          BootSector::FileSystemTypeBytes);

  std::memcpy(boot.data() + DisketteBootCodeOffset, BootCode, sizeof BootCode);
  const std::size_t messageAt = DisketteBootCodeOffset + sizeof BootCode;
  Store16(boot.data() + DisketteBootCodeOffset + MessageAddressAt,
          static_cast<std::uint32_t>(BootLoadAddress + messageAt));
  std::memcpy(boot.data() + messageAt, DisketteBootMessage, sizeof DisketteBootMessage);
  boot[BootSector::Signature] = BootSector::SignatureByte0;
  boot[BootSector::Signature + 1] = BootSector::SignatureByte1;
  return boot;
}

void FormatDisketteImage(VolumeFile& file, const DisketteGeometry& geometry,
                         const std::optional<PaddedName>& label, std::uint32_t serial,
                         DosStamp stamp) {
  // The old boot sector goes first, then everything: from here to the new
  // boot sector the image is an unformatted diskette.
  const std::vector<std::uint8_t> blankSector(SectorBytes, 0);
  if (file.Size >= SectorBytes) {
    WriteAll(file, 0, blankSector);
    FlushVolume(file);
  }
  ResizeVolumeImage(file, 0);
  ResizeVolumeImage(file, std::uint64_t{geometry.Sectors} * SectorBytes);

  // FAT entries 0 and 1: the media byte and end marks; every cluster free.
  std::vector<std::uint8_t> fat(std::size_t{geometry.FatSectors} * SectorBytes, 0);
  fat[0] = geometry.Media;
  fat[1] = 0xFF;
  fat[2] = 0xFF;
  for (std::uint32_t copy = 0; copy < FatCopies; ++copy)
    WriteAll(file, (ReservedSectors + copy * geometry.FatSectors) * std::uint64_t{SectorBytes},
             fat);
  if (label) {
    std::vector<std::uint8_t> entry(DirectoryEntry::Bytes, 0);
    std::memcpy(entry.data() + DirectoryEntry::Name, label->data(), label->size());
    if (entry[DirectoryEntry::Name] == DirectoryEntry::DeletedMark)
      entry[DirectoryEntry::Name] = DirectoryEntry::KanjiE5Mark;
    entry[DirectoryEntry::Attributes] = 0x08;
    Store16(entry.data() + DirectoryEntry::WriteTime, stamp.Time);
    Store16(entry.data() + DirectoryEntry::WriteDate, stamp.Date);
    WriteAll(file, (ReservedSectors + FatCopies * geometry.FatSectors) * std::uint64_t{SectorBytes},
             entry);
  }
  const std::array<std::uint8_t, 512> boot = DisketteBootSector(geometry, label, serial);
  WriteVolumeBytes(file, 0, boot.size(), boot.data());
  FlushVolume(file);
}

}  // namespace stashfix::fat
