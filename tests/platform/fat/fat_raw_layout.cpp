/*
 * Reads and patches FAT structures directly in a string holding a volume image, through
 * little-endian 16- and 32-bit accessors. A Layout computed from the boot sector comes first;
 * cluster, FAT and directory lookups then take their positions from it. Offsets count from the
 * start of the string, and FAT access goes to the first copy only.
 */
#include "tests/platform/fat/fat_raw_layout.h"
#include "tests/support/stashfix_names.h"

#include <gtest/gtest.h>

std::uint32_t Get16(const std::string& bytes, std::size_t at) {
  return std::uint32_t{static_cast<std::uint8_t>(bytes[at])} |
         std::uint32_t{static_cast<std::uint8_t>(bytes[at + 1])} << 8;
}
std::uint32_t Get32(const std::string& bytes, std::size_t at) {
  return Get16(bytes, at) | Get16(bytes, at + 2) << 16;
}
void Put16(std::string& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}
void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  Put16(bytes, at, value & 0xFFFF);
  Put16(bytes, at + 2, value >> 16);
}

Layout LayoutOf(const std::string& bytes, std::size_t offset) {
  Layout layout;
  const std::size_t sector = Get16(bytes, offset + 11);
  // A zero 16-bit field means the size is in the 32-bit field; the total sector count below works
  // likewise.
  const std::size_t fatSectors =
      Get16(bytes, offset + 22) != 0 ? Get16(bytes, offset + 22) : Get32(bytes, offset + 36);
  const std::size_t totalSectors =
      Get16(bytes, offset + 19) != 0 ? Get16(bytes, offset + 19) : Get32(bytes, offset + 32);
  const std::size_t perCluster = static_cast<std::uint8_t>(bytes[offset + 13]);
  layout.FatOffset = offset + Get16(bytes, offset + 14) * sector;
  layout.FatBytes = fatSectors * sector;
  layout.RootOffset =
      layout.FatOffset + static_cast<std::uint8_t>(bytes[offset + 16]) * layout.FatBytes;
  // The root area is rounded up to whole sectors: 20 entries take 640 bytes, so with 512-byte
  // sectors the data starts 1024 bytes on. With no fixed entries, RootOffset equals DataOffset.
  layout.DataOffset =
      layout.RootOffset + (Get16(bytes, offset + 17) * 32 + sector - 1) / sector * sector;
  layout.ClusterBytes = sector * perCluster;
  layout.ClusterCount = static_cast<std::uint32_t>(
      (totalSectors - (layout.DataOffset - offset) / sector) / perCluster);
  // The cluster count alone decides the type: 4084 gives FAT12, 4085 FAT16 and 65525 FAT32.
  layout.FatBits = layout.ClusterCount < 4085 ? 12 : layout.ClusterCount < 65525 ? 16 : 32;
  if (layout.FatBits == 32)
    layout.RootCluster = Get32(bytes, offset + 44);
  return layout;
}

// Data clusters are numbered from 2, so cluster must be at least 2 or the unsigned subtraction
// wraps.
std::size_t ClusterOffset(const Layout& layout, std::uint32_t cluster) {
  return layout.DataOffset + (cluster - 2) * layout.ClusterBytes;
}

// The highest cluster number is ClusterCount + 1: with 100 clusters, 101 continues a chain and 102
// ends it.
bool EndsChain(const Layout& layout, std::uint32_t entry) {
  return entry < 2 || entry - 2 >= layout.ClusterCount;
}

std::uint32_t FatEntryOf(const std::string& bytes, const Layout& layout, std::uint32_t cluster) {
  if (layout.FatBits == 12) {
    const std::uint32_t pair = Get16(bytes, layout.FatOffset + cluster + cluster / 2);
    return (cluster & 1) != 0 ? pair >> 4 : pair & 0xFFF;
  }
  if (layout.FatBits == 16)
    return Get16(bytes, layout.FatOffset + cluster * 2);
  return Get32(bytes, layout.FatOffset + cluster * 4) & 0x0FFFFFFF;
}

void SetFatEntry(std::string& bytes, const Layout& layout, std::uint32_t cluster,
                 std::uint32_t value) {
  if (layout.FatBits == 12) {
    std::size_t at = layout.FatOffset + cluster + cluster / 2;
    std::uint32_t pair = Get16(bytes, at);
    // Neighbouring FAT12 entries share a byte: cluster 2 uses bytes 3 and 4, cluster 3 bytes 4 and
    // 5. The mask keeps the neighbour's four bits; value must fit in 12 bits.
    pair = (cluster & 1) != 0 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value;
    Put16(bytes, at, pair);
  } else if (layout.FatBits == 16) {
    Put16(bytes, layout.FatOffset + cluster * 2, value);
  } else {
    Put32(bytes, layout.FatOffset + cluster * 4, value);
  }
}

std::size_t EntryOffset(const std::string& bytes, const Layout& layout, std::uint32_t directory,
                        const char* name11) {
  if (directory == 0) {
    for (std::size_t at = layout.RootOffset; at < layout.DataOffset; at += 32) {
      // The comparison takes in all of name11, so it must be exactly 11 characters long to match.
      if (bytes.compare(at, 11, name11) == 0)
        return at;
    }
  } else {
    const std::uint32_t endMark = layout.FatBits == 12   ? 0xFF8
                                  : layout.FatBits == 16 ? 0xFFF8
                                                         : 0x0FFFFFF8;
    std::uint32_t cluster = directory;
    // The step limit ends the walk if a damaged chain loops.
    for (int steps = 0; cluster >= 2 && cluster < endMark && steps < 100000; ++steps) {
      const std::size_t start = ClusterOffset(layout, cluster);
      for (std::size_t at = start; at < start + layout.ClusterBytes; at += 32) {
        if (bytes.compare(at, 11, name11) == 0)
          return at;
      }
      cluster = FatEntryOf(bytes, layout, cluster);
    }
  }
  // This failure does not stop the test, so the caller goes on with offset 0.
  ADD_FAILURE() << "no entry " << name11;
  return 0;
}

std::uint32_t FirstCluster(const std::string& bytes, const Layout& layout, std::size_t entry) {
  return Get16(bytes, entry + 26) | (layout.FatBits == 32 ? Get16(bytes, entry + 20) << 16 : 0);
}

// Writes both halves whatever the FAT type; the high one is zero below cluster 65536.
void SetFirstCluster(std::string& bytes, std::size_t entry, std::uint32_t cluster) {
  Put16(bytes, entry + 26, cluster & 0xFFFF);
  Put16(bytes, entry + 20, cluster >> 16);
}
