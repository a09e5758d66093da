// Finding the FAT volume in a disk image: a bare volume or an MBR partition.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/dos_error.h"
#include "platform/fat_volume.h"

namespace {

constexpr std::uint64_t MbrSectorBytes = 512;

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

// True when the sector starts with the jump of a boot sector, as a bare FAT
// volume does; a partition table's sector starts with code or zeros.
bool StartsWithBootJump(const std::uint8_t* sector) {
  return (sector[0] == 0xEB && sector[2] == 0x90) || sector[0] == 0xE9;
}

std::string HexByte(std::uint8_t value) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "0x%02X", value);
  return text.data();
}

}  // namespace

void ChooseFatPartition(VolumeFile& file, int partition) {
  std::array<std::uint8_t, MbrSectorBytes> sector{};
  if (file.ImageSize < MbrSectorBytes)
    RaisePartitionError("not a FAT volume (too short)");
  ReadImageBytes(file, 0, sector.size(), sector.data());
  if (StartsWithBootJump(sector.data())) {
    if (partition == 0)
      return;
    RaisePartitionError("no partition table (the image is a bare volume)");
  }
  if (sector[510] != 0x55 || sector[511] != 0xAA) {
    RaisePartitionError(partition == 0 ? "not a FAT volume (bad boot sector signature)"
                                       : "no partition table");
  }
  int chosen = 0;
  for (int entry = 1; entry <= 4 && chosen == 0; ++entry) {
    const std::uint8_t* fields = sector.data() + 446 + 16 * (entry - 1);
    if (partition == entry) {
      if (!IsFatPartitionType(fields[4])) {
        RaisePartitionError("partition " + std::to_string(entry) +
                            " is not a FAT partition (type " + HexByte(fields[4]) + ")");
      }
      chosen = entry;
    } else if (partition == 0 && IsFatPartitionType(fields[4])) {
      chosen = entry;
    }
  }
  if (chosen == 0) {
    RaisePartitionError(partition == 0 ? "no FAT partition in the partition table"
                                       : "no partition " + std::to_string(partition));
  }
  const std::uint8_t* fields = sector.data() + 446 + 16 * (chosen - 1);
  std::uint64_t start = static_cast<std::uint64_t>(Load32(fields + 8)) * MbrSectorBytes;
  std::uint64_t length = static_cast<std::uint64_t>(Load32(fields + 12)) * MbrSectorBytes;
  if (length == 0 || start == 0 || start >= file.ImageSize) {
    RaisePartitionError("partition " + std::to_string(chosen) + " lies outside the image");
  }
  // A partition that runs past the end of the image is read as far as the
  // image goes; the boot sector check then decides whether that is enough.
  file.BaseOffset = start;
  file.Size = std::min(length, file.ImageSize - start);
}
