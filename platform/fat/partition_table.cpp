#include "platform/fat/partition_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/core/dos_error.h"
#include "platform/fat/fat_layout.h"
#include "platform/fat/fat_volume.h"

namespace stashfix::fat {

namespace {

[[noreturn]] void RaisePartitionError(std::string message) {
  throw DosError{DeviceIoError, "", std::move(message)};
}

bool IsFatPartitionType(std::uint8_t type) {
  switch (type) {
    case 0x01:  // FAT12
    case 0x04:  // FAT16 below 32 MiB
    case 0x06:  // FAT16
    case 0x0B:  // FAT32 (CHS)
    case 0x0C:  // FAT32 (LBA)
    case 0x0E:  // FAT16 (LBA)
      return true;
    default:
      return false;
  }
}

std::string HexByte(std::uint8_t value) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "0x%02X", value);
  return text.data();
}

}  // namespace

void ChooseFatPartition(VolumeFile& file, int partition) {
  std::array<std::uint8_t, PartitionTable::SectorBytes> sector{};
  if (file.ImageSize < sector.size())
    RaisePartitionError("not a FAT volume (too short)");
  ReadImageBytes(file, 0, sector.size(), sector.data());
  // A bare volume is told from a partitioned disk by its parameter block,
  // not by its first bytes: the boot code of a disk's MBR may start with a
  // jump too.
  if (IsFatBootSector(sector.data())) {
    if (partition == 0)
      return;
    RaisePartitionError("no partition table (the image is a bare volume)");
  }
  if (sector[BootSector::Signature] != BootSector::SignatureByte0 ||
      sector[BootSector::Signature + 1] != BootSector::SignatureByte1) {
    RaisePartitionError(partition == 0 ? "not a FAT volume (bad boot sector signature)"
                                       : "no partition table");
  }
  const auto entryFields = [&sector](int entry) {
    return sector.data() + PartitionTable::FirstEntry +
           PartitionTable::EntryBytes * static_cast<std::size_t>(entry - 1);
  };
  int chosen = 0;
  for (int entry = 1; entry <= PartitionTable::EntryCount && chosen == 0; ++entry) {
    const std::uint8_t type = entryFields(entry)[PartitionTable::Type];
    if (partition == entry) {
      if (!IsFatPartitionType(type)) {
        RaisePartitionError("partition " + std::to_string(entry) +
                            " is not a FAT partition (type " + HexByte(type) + ")");
      }
      chosen = entry;
    } else if (partition == 0 && IsFatPartitionType(type)) {
      chosen = entry;
    }
  }
  if (chosen == 0) {
    RaisePartitionError(partition == 0 ? "no FAT partition in the partition table"
                                       : "no partition " + std::to_string(partition));
  }
  const std::uint8_t* fields = entryFields(chosen);
  const std::uint64_t start =
      std::uint64_t{Load32(fields + PartitionTable::FirstSector)} * PartitionTable::SectorBytes;
  const std::uint64_t length =
      std::uint64_t{Load32(fields + PartitionTable::SectorCount)} * PartitionTable::SectorBytes;
  if (length == 0 || start == 0 || start >= file.ImageSize) {
    RaisePartitionError("partition " + std::to_string(chosen) + " lies outside the image");
  }
  // A partition that runs past the end of the image is read as far as the
  // image goes; the boot sector check then decides whether that is enough.
  file.BaseOffset = start;
  file.Size = std::min(length, file.ImageSize - start);
}

}  // namespace stashfix::fat
