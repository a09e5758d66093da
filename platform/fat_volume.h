// A FAT12, FAT16 or FAT32 volume read directly: the boot sector checked
// field by field, cluster chains followed with every number range-checked,
// and each directory read once and kept with an index by name.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/volume_file.h"

// One directory entry as DOS returns it.
struct FatDirectoryEntry {
  PaddedName StoredName{};  // blank-padded 8 + 3 as stored, a leading 0x05 read as 0xE5
  PaddedName MatchName{};   // the same with ASCII letters upper-cased, for look-ups
  std::uint8_t Attributes = 0;
  std::uint32_t FirstCluster = 0;
};

// A directory's entries in disk order, without deleted, long-name, "." and
// ".." entries. A directory too large to search from end to end also has an
// index: the positions of its entries ordered by MatchName and, for equal
// names, by disk order.
struct FatDirectory {
  std::vector<FatDirectoryEntry> Entries;
  std::vector<std::uint32_t> SortedByName;
};

struct FatVolume {
  VolumeFile File;
  int FatBits = 0;  // 12, 16 or 32, by the count of clusters
  std::uint32_t BytesPerSector = 0;
  std::uint32_t SectorsPerCluster = 0;
  std::uint32_t ClusterBytes = 0;
  std::uint32_t ClusterCount = 0;    // data clusters, numbered 2 to ClusterCount + 1
  std::uint32_t RootEntryCount = 0;  // entries of the fixed root (FAT12/16), 0 on FAT32
  std::uint32_t RootCluster = 0;     // first cluster of the root (FAT32), 0 otherwise
  std::uint64_t FatOffset = 0;       // byte offsets within the volume
  std::uint64_t FatBytes = 0;        // of one FAT
  std::uint32_t FatCount = 0;        // copies of the FAT
  std::uint64_t RootOffset = 0;
  std::uint64_t DataOffset = 0;
  std::map<std::uint32_t, FatDirectory> Directories;  // by first cluster; 0 is the fixed root
  // Blocks of the first FAT as read, direct-mapped by block number: a
  // directory's chain is looked up once, and the chains of neighbouring
  // directories mostly lie in the same block.
  struct FatBlock {
    std::uint64_t Offset = UINT64_MAX;  // of the block within the FAT; UINT64_MAX when empty
    std::vector<std::uint8_t> Bytes;
  };
  std::array<FatBlock, 16> FatCache;
};

// Reads and checks the boot sector at the volume's start and fills the
// layout fields. Throws DosError 57 whose Message names the bad field.
void OpenFatVolume(FatVolume& volume);

// The key of the root directory for ReadDirectory.
std::uint32_t RootDirectoryKey(const FatVolume& volume);

// The directory whose first cluster is key (0 = the fixed root of FAT12/16),
// read on first use and kept. Throws DosError 57 for a damaged chain or
// cluster number, 71 when the device fails.
const FatDirectory& ReadDirectory(FatVolume& volume, std::uint32_t key);

// The entry of directory whose MatchName is name (upper-cased padded 8 + 3):
// the first in disk order that is not the volume label, else the label;
// nullptr when there is none.
const FatDirectoryEntry* FindDirectoryEntry(const FatDirectory& directory, const PaddedName& name);

// True when sector (512 bytes) is the boot sector of a FAT volume: its
// signature and its parameter block check out.
bool IsFatBootSector(const std::uint8_t* sector);
