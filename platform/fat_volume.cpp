/*
 * Turns an image holding a FAT volume into directories that can be searched by name. OpenFatVolume
 * has to run first: the other functions take their offsets, cluster range and entry width from the
 * fields it fills, and rely on its checks to keep FAT look-ups within the table. ReadDirectory
 * then collects the raw bytes through the cluster chain, decodes the entries and keeps the result
 * in the volume, so a second request for the same key reads nothing. FindDirectoryEntry works on
 * such a kept directory alone and never touches the image.
 */
#include "platform/fat_volume.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/dos_error.h"

namespace {

// The largest directory DOS can hold: 65536 entries of 32 bytes.
constexpr std::uint64_t MaxDirectoryBytes = 65536 * 32;
constexpr std::uint32_t EntryBytes = 32;
// One block spans 16384 FAT32 entries or 32768 FAT16 entries, so following a chain seldom needs a
// read for each link.
constexpr std::uint64_t FatBlockBytes = 65536;
// Directories up to this many entries are searched from end to end, which
// costs less than keeping an index for them.
constexpr std::size_t LinearSearchEntries = 48;
constexpr std::uint8_t VolumeLabelBit = 0x08;

bool SameName(const PaddedName& a, const PaddedName& b) {
  return std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// memcmp orders by unsigned byte value. The index is sorted and searched with this same function;
// a different order in either place would make the binary search miss names.
bool NameBefore(const PaddedName& a, const PaddedName& b) {
  return std::memcmp(a.data(), b.data(), a.size()) < 0;
}

[[noreturn]] void RaiseBadVolume(std::string reason) {
  throw DosError{DeviceIoError, "", "not a FAT volume (" + std::move(reason) + ")"};
}

bool IsPowerOfTwo(std::uint32_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

// The byte of the first FAT at offset, through the block cache.
std::uint8_t FatByte(FatVolume& volume, std::uint64_t offset) {
  // Rounds down to the start of the block: offset 70000 gives block 65536, slot 1 and byte 4464
  // within it. Blocks 16 apart share a slot and replace each other. The offset must be below
  // FatBytes.
  std::uint64_t block = offset / FatBlockBytes * FatBlockBytes;
  FatVolume::FatBlock& cached = volume.FatCache[(offset / FatBlockBytes) % volume.FatCache.size()];
  if (cached.Offset != block) {
    // The last block of the FAT may be shorter, and reading a full one would run on into whatever
    // follows this FAT.
    std::uint64_t length = std::min<std::uint64_t>(FatBlockBytes, volume.FatBytes - block);
    cached.Bytes.resize(static_cast<std::size_t>(length));
    // The slot is marked empty before its bytes are overwritten, so that a read that throws does
    // not leave the former offset standing over changed bytes.
    cached.Offset = UINT64_MAX;
    ReadVolumeBytes(volume.File, volume.FatOffset + block, cached.Bytes.size(),
                    cached.Bytes.data());
    cached.Offset = block;
  }
  return cached.Bytes[static_cast<std::size_t>(offset - block)];
}

// The FAT entry of cluster (2 to ClusterCount + 1): the next cluster of its
// chain, 0 when free, or an end-of-chain or bad-cluster mark.
std::uint32_t FatEntry(FatVolume& volume, std::uint32_t cluster) {
  auto byteAt = [&volume](std::uint64_t offset) -> std::uint32_t {
    return FatByte(volume, offset);
  };
  switch (volume.FatBits) {
    case 12: {
      // Entries of 12 bits take a byte and a half, so two neighbours share a byte. Cluster 4
      // starts at byte 6 and takes the low 12 bits of bytes 6 and 7; cluster 5 starts at byte 7
      // and takes the high 12 bits of bytes 7 and 8.
      std::uint64_t offset = cluster + cluster / 2;
      std::uint32_t pair = byteAt(offset) | byteAt(offset + 1) << 8;
      return (cluster & 1) != 0 ? pair >> 4 : pair & 0xFFF;
    }
    case 16: {
      std::uint64_t offset = std::uint64_t{cluster} * 2;
      return byteAt(offset) | byteAt(offset + 1) << 8;
    }
    default: {
      std::uint64_t offset = std::uint64_t{cluster} * 4;
      std::uint32_t value = byteAt(offset) | byteAt(offset + 1) << 8 | byteAt(offset + 2) << 16 |
                            byteAt(offset + 3) << 24;
      // A FAT32 entry has 28 significant bits; the top four are reserved and must not take part in
      // comparisons.
      return value & 0x0FFFFFFF;
    }
  }
}

bool IsDataCluster(const FatVolume& volume, std::uint32_t cluster) {
  // The lower bound is tested first because cluster - 2 would wrap for 0 and 1. With 100 clusters,
  // 2 to 101 pass.
  return cluster >= 2 && cluster - 2 < volume.ClusterCount;
}

bool IsEndOfChain(const FatVolume& volume, std::uint32_t entry) {
  switch (volume.FatBits) {
    case 12:
      return entry >= 0xFF8;
    case 16:
      return entry >= 0xFFF8;
    default:
      return entry >= 0x0FFFFFF8;
  }
}

// Appends the raw bytes of the directory at key to bytes: the fixed root, or
// the cluster chain from key, bounded by the largest directory DOS allows (so
// a chain that loops ends there with DosError 57).
void ReadDirectoryBytes(FatVolume& volume, std::uint32_t key, std::vector<std::uint8_t>& bytes) {
  if (key == 0) {
    bytes.resize(std::size_t{volume.RootEntryCount} * EntryBytes);
    ReadVolumeBytes(volume.File, volume.RootOffset, bytes.size(), bytes.data());
    return;
  }
  std::uint32_t cluster = key;
  while (true) {
    // Checks the starting key as well as each link followed. A free entry (0) or a bad-cluster
    // mark inside a chain also fails here, since neither is a data cluster number.
    if (!IsDataCluster(volume, cluster))
      RaiseDosError(DeviceIoError, "");
    // With clusters of 4096 bytes, 512 of them reach the limit and the 513th raises the error.
    if (bytes.size() + volume.ClusterBytes > MaxDirectoryBytes)
      RaiseDosError(DeviceIoError, "");
    std::size_t at = bytes.size();
    bytes.resize(at + volume.ClusterBytes);
    ReadVolumeBytes(volume.File,
                    volume.DataOffset + std::uint64_t{cluster - 2} * volume.ClusterBytes,
                    volume.ClusterBytes, bytes.data() + at);
    std::uint32_t next = FatEntry(volume, cluster);
    // The end mark has to be recognised before the next turn of the loop, where the range check
    // would reject it as a cluster number.
    if (IsEndOfChain(volume, next))
      return;
    cluster = next;
  }
}

}  // namespace

const FatDirectoryEntry* FindDirectoryEntry(const FatDirectory& directory, const PaddedName& name) {
  // A volume label answers to its name only when no file or directory has it.
  const FatDirectoryEntry* label = nullptr;
  // Returns true for an entry that settles the search. A label is only remembered, the first one
  // winning, and the search goes on.
  const auto consider = [&label](const FatDirectoryEntry& entry) {
    if ((entry.Attributes & VolumeLabelBit) == 0)
      return true;
    if (label == nullptr)
      label = &entry;
    return false;
  };
  // An empty index means a directory small enough to scan, or one without entries; both end
  // correctly in this loop.
  if (directory.SortedByName.empty()) {
    for (const FatDirectoryEntry& entry : directory.Entries) {
      if (SameName(entry.MatchName, name) && consider(entry))
        return &entry;
    }
    return label;
  }
  // Finds the first of a run of equal names. The run is in disk order, so walking it gives the
  // same answer as the linear scan.
  auto at = std::lower_bound(directory.SortedByName.begin(), directory.SortedByName.end(), name,
                             [&directory](std::uint32_t index, const PaddedName& wanted) {
                               return NameBefore(directory.Entries[index].MatchName, wanted);
                             });
  for (; at != directory.SortedByName.end() && SameName(directory.Entries[*at].MatchName, name);
       ++at) {
    if (consider(directory.Entries[*at]))
      return &directory.Entries[*at];
  }
  return label;
}

void OpenFatVolume(FatVolume& volume) {
  std::array<std::uint8_t, 512> boot{};
  if (volume.File.Size < boot.size())
    RaiseBadVolume("shorter than a boot sector");
  ReadVolumeBytes(volume.File, 0, boot.size(), boot.data());
  if (boot[510] != 0x55 || boot[511] != 0xAA)
    RaiseBadVolume("bad boot sector signature");

  std::uint32_t bytesPerSector = Load16(&boot[11]);
  std::uint32_t sectorsPerCluster = boot[13];
  std::uint32_t reservedSectors = Load16(&boot[14]);
  std::uint32_t fatCount = boot[16];
  std::uint32_t rootEntryCount = Load16(&boot[17]);
  std::uint32_t totalSectors = Load16(&boot[19]);
  std::uint32_t fatSectors = Load16(&boot[22]);
  // The 16-bit count is 0 when the 32-bit field holds the total.
  if (totalSectors == 0)
    totalSectors = Load32(&boot[32]);
  // A 16-bit FAT size of 0 marks the FAT32 layout. This is only a first reading, which must later
  // agree with the type found from the cluster count.
  bool fat32Layout = fatSectors == 0;
  if (fat32Layout)
    fatSectors = Load32(&boot[36]);

  if (bytesPerSector < 512 || bytesPerSector > 4096 || !IsPowerOfTwo(bytesPerSector)) {
    RaiseBadVolume("bytes per sector " + std::to_string(bytesPerSector));
  }
  if (sectorsPerCluster > 128 || !IsPowerOfTwo(sectorsPerCluster)) {
    RaiseBadVolume("sectors per cluster " + std::to_string(sectorsPerCluster));
  }
  if (reservedSectors == 0)
    RaiseBadVolume("no reserved sectors");
  if (fatCount == 0)
    RaiseBadVolume("no FAT");
  if (fatSectors == 0)
    RaiseBadVolume("FAT size 0");
  if (totalSectors == 0)
    RaiseBadVolume("total sectors 0");
  if (fat32Layout && rootEntryCount != 0)
    RaiseBadVolume("root entries on a FAT32 layout");
  if (!fat32Layout && rootEntryCount == 0)
    RaiseBadVolume("no root directory");

  std::uint64_t sectorBytes = bytesPerSector;
  // Rounds up to whole sectors: 500 entries are 16000 bytes, which take 32 sectors of 512.
  std::uint64_t rootSectors =
      (std::uint64_t{rootEntryCount} * EntryBytes + sectorBytes - 1) / sectorBytes;
  std::uint64_t metaSectors =
      std::uint64_t{reservedSectors} + std::uint64_t{fatCount} * fatSectors + rootSectors;
  // Also keeps the unsigned subtraction below from wrapping.
  if (metaSectors >= totalSectors)
    RaiseBadVolume("FAT and root fill the volume");
  // Sectors left over after the last whole cluster are not counted. A volume of 2880 sectors with
  // 1 reserved, two FATs of 9 and 14 for the root leaves 2847 clusters of one sector, hence FAT12.
  std::uint64_t clusterCount = (totalSectors - metaSectors) / sectorsPerCluster;
  if (clusterCount == 0)
    RaiseBadVolume("no data clusters");
  // Keeps the highest cluster number at 0x0FFFFFF6, just below the bad-cluster mark 0x0FFFFFF7, so
  // that no mark can pass for a data cluster.
  if (clusterCount > 0x0FFFFFF5)
    RaiseBadVolume("too many clusters");

  int fatBits = clusterCount < 4085 ? 12 : clusterCount < 65525 ? 16 : 32;
  if ((fatBits == 32) != fat32Layout)
    RaiseBadVolume("FAT type and layout disagree");
  std::uint64_t fatBytes = std::uint64_t{fatSectors} * sectorBytes;
  // The two extra entries are numbers 0 and 1, which belong to no data cluster. FatEntry depends
  // on this check: it reads the entry of any data cluster without testing the offset itself.
  if ((clusterCount + 2) * static_cast<std::uint64_t>(fatBits) > fatBytes * 8) {
    RaiseBadVolume("FAT too small for the clusters");
  }

  volume.FatBits = fatBits;
  volume.BytesPerSector = bytesPerSector;
  volume.SectorsPerCluster = sectorsPerCluster;
  volume.ClusterBytes = bytesPerSector * sectorsPerCluster;
  volume.ClusterCount = static_cast<std::uint32_t>(clusterCount);
  volume.RootEntryCount = rootEntryCount;
  volume.FatOffset = std::uint64_t{reservedSectors} * sectorBytes;
  volume.FatBytes = fatBytes;
  volume.RootOffset = volume.FatOffset + std::uint64_t{fatCount} * fatBytes;
  volume.DataOffset = volume.RootOffset + rootSectors * sectorBytes;
  volume.RootCluster = 0;
  // Comes after ClusterCount is set, because IsDataCluster reads it from the volume.
  if (fatBits == 32) {
    volume.RootCluster = Load32(&boot[44]);
    if (!IsDataCluster(volume, volume.RootCluster))
      RaiseBadVolume("root cluster out of range");
  }
  // The FAT and the fixed root must lie in the image; the data clusters are
  // checked as they are read.
  if (volume.DataOffset > volume.File.Size)
    RaiseBadVolume("FAT past the end of the image");
}

std::uint32_t RootDirectoryKey(const FatVolume& volume) {
  return volume.RootCluster;
}

const FatDirectory& ReadDirectory(FatVolume& volume, std::uint32_t key) {
  auto found = volume.Directories.find(key);
  if (found != volume.Directories.end())
    return found->second;

  std::vector<std::uint8_t> bytes;
  // Nothing is stored until the whole directory has been read, so after an error the next call
  // tries again.
  ReadDirectoryBytes(volume, key, bytes);
  FatDirectory directory;
  for (std::size_t at = 0; at + EntryBytes <= bytes.size(); at += EntryBytes) {
    const std::uint8_t* raw = bytes.data() + at;
    if (raw[0] == 0x00)
      break;  // end of the directory
    if (raw[0] == 0xE5)
      continue;  // deleted
    std::uint8_t attributes = raw[11];
    // Long-name pieces carry the volume label bit too, and would otherwise be taken for labels.
    if ((attributes & 0x3F) == 0x0F)
      continue;  // a piece of a long name
    if (raw[0] == '.')
      continue;  // "." and ".."
    FatDirectoryEntry entry;
    for (std::size_t i = 0; i < entry.StoredName.size(); ++i) {
      entry.StoredName[i] = static_cast<char>(raw[i]);
    }
    // A first byte of 0xE5 means deleted, so a name that really begins with it is stored with
    // 0x05. It is restored before MatchName is copied from StoredName.
    if (raw[0] == 0x05)
      entry.StoredName[0] = static_cast<char>(0xE5);
    for (std::size_t i = 0; i < entry.MatchName.size(); ++i) {
      char c = entry.StoredName[i];
      entry.MatchName[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    entry.Attributes = attributes;
    entry.FirstCluster = Load16(raw + 26);
    // Only FAT32 keeps the high half of the cluster number here: high 0x0001 and low 0x0203 make
    // 0x00010203.
    if (volume.FatBits == 32)
      entry.FirstCluster |= Load16(raw + 20) << 16;
    directory.Entries.push_back(entry);
  }
  if (directory.Entries.size() > LinearSearchEntries) {
    directory.SortedByName.resize(directory.Entries.size());
    for (std::uint32_t i = 0; i < directory.Entries.size(); ++i)
      directory.SortedByName[i] = i;
    // Stability keeps equal names in disk order, which FindDirectoryEntry needs to return the
    // first of them.
    std::stable_sort(directory.SortedByName.begin(), directory.SortedByName.end(),
                     [&directory](std::uint32_t a, std::uint32_t b) {
                       return NameBefore(directory.Entries[a].MatchName,
                                         directory.Entries[b].MatchName);
                     });
  }
  // Adding to a std::map does not move its elements, so references returned earlier, and entry
  // pointers into them, stay valid as more directories are read.
  return volume.Directories.emplace(key, std::move(directory)).first->second;
}
