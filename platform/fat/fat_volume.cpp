#include "platform/fat/fat_volume.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/core/dos_error.h"
#include "platform/fat/fat_layout.h"

namespace stashfix::fat {

namespace {

constexpr std::uint32_t EntryBytes = DirectoryEntry::Bytes;
constexpr std::uint64_t FatBlockBytes = 65536;

[[noreturn]] void RaiseBadVolume(std::string reason) {
  throw DosError{DeviceIoError, "", "not a FAT volume (" + std::move(reason) + ")"};
}

bool IsPowerOfTwo(std::uint32_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

// The byte of the first FAT at offset, through the block cache.
// The kept block of the FAT that holds the byte at offset, read if need be.
const FatVolume::FatBlock& FatBlockOf(FatVolume& volume, std::uint64_t offset) {
  std::uint64_t block = offset / FatBlockBytes * FatBlockBytes;
  FatVolume::FatBlock& cached = volume.FatCache[(offset / FatBlockBytes) % volume.FatCache.size()];
  if (cached.Offset != block) {
    std::uint64_t length = std::min<std::uint64_t>(FatBlockBytes, volume.FatBytes - block);
    cached.Bytes.resize(static_cast<std::size_t>(length));
    cached.Offset = UINT64_MAX;
    ReadVolumeBytes(volume.File, volume.FatOffset + block, cached.Bytes.size(),
                    cached.Bytes.data());
    cached.Offset = block;
  }
  return cached;
}

// Reads every block of a FAT that the blocks hold whole, in order: a disk
// whose pages are not in the host's cache then reads it in one sweep, not
// in a seek for each block the walk comes to. A block that cannot be read is
// left to be read when the walk needs it, which reports the error there.
void ReadKeptFatInOrder(FatVolume& volume) {
  try {
    for (std::uint64_t offset = 0; offset < volume.FatBytes; offset += FatBlockBytes)
      FatBlockOf(volume, offset);
  } catch (const DosError&) {
    // Read again, and reported, by the walk.
  }
}

std::uint8_t FatByte(FatVolume& volume, std::uint64_t offset) {
  const FatVolume::FatBlock& cached = FatBlockOf(volume, offset);
  return cached.Bytes[static_cast<std::size_t>(offset - cached.Offset)];
}

}  // namespace

void ReadFatBytes(FatVolume& volume, std::uint64_t offset, std::size_t length, std::uint8_t* out) {
  if (offset > volume.FatBytes || length > volume.FatBytes - offset)
    RaiseDosError(DeviceIoError, "");
  for (std::size_t i = 0; i < length; ++i)
    out[i] = FatByte(volume, offset + i);
}

namespace {

// The two-bit codes of a read-only volume's FAT.
enum CompactCode : std::uint8_t { FreeCode = 0, NextCode = 1, EndCode = 2, OtherCode = 3 };

// The entry of cluster as the FAT's bytes hold it, bytes holding the FAT
// from byte `from` on.
std::uint32_t EntryFromBytes(int fatBits, const std::uint8_t* bytes, std::uint64_t from,
                             std::uint32_t cluster) {
  switch (fatBits) {
    case 12: {
      const std::uint8_t* at = bytes + (std::uint64_t{cluster} + cluster / 2 - from);
      const std::uint32_t pair = Load16(at);
      return (cluster & 1) != 0 ? pair >> 4 : pair & 0xFFF;
    }
    case 16:
      return Load16(bytes + (std::uint64_t{cluster} * 2 - from));
    default:
      return Load32(bytes + (std::uint64_t{cluster} * 4 - from)) & FatEntry::Mask32;
  }
}

// The byte of the FAT where cluster's entry starts.
std::uint64_t EntryByteOf(int fatBits, std::uint32_t cluster) {
  return std::uint64_t{cluster} * static_cast<std::uint64_t>(fatBits) / 8;
}

void ReadCompactPiece(FatVolume& volume, std::uint32_t piece) {
  FatVolume::CompactFat& fat = volume.Compact;
  const std::uint32_t first = piece * fat.PieceClusters;
  const std::uint32_t end = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      std::uint64_t{first} + fat.PieceClusters, std::uint64_t{volume.ClusterCount} + 2));
  const std::uint64_t from = EntryByteOf(volume.FatBits, first);
  // A FAT12 entry is read as the two bytes it lies in.
  const std::uint64_t entryBytes =
      volume.FatBits == 12 ? 2 : static_cast<std::uint64_t>(volume.FatBits) / 8;
  const std::uint64_t to =
      std::min(volume.FatBytes, EntryByteOf(volume.FatBits, end - 1) + entryBytes);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(to - from) + 1, 0);
  ReadVolumeBytes(volume.File, volume.FatOffset + from, static_cast<std::size_t>(to - from),
                  bytes.data());
  auto& others = fat.Others[piece];
  const std::uint32_t endOfChainFirst = volume.FatBits == 12   ? FatEntry::EndOfChainFirst12
                                        : volume.FatBits == 16 ? FatEntry::EndOfChainFirst16
                                                               : FatEntry::EndOfChainFirst32;
  const auto codeOf = [&](std::uint32_t cluster, std::uint32_t entry) -> std::uint32_t {
    if (entry == FatEntry::Free)
      return FreeCode;
    if (entry == cluster + 1)
      return NextCode;
    if (entry >= endOfChainFirst)
      return EndCode;
    others.emplace_back(cluster, entry);
    return OtherCode;
  };
  // Pieces start at a multiple of four clusters, so each byte of codes is
  // made whole.
  std::uint32_t cluster = first;
  if (volume.FatBits == 32) {
    // Four entries a byte of codes, without branches; the rare other values
    // are picked out afterwards.
    const std::uint8_t* at = bytes.data();
    for (; cluster + 4 <= end; cluster += 4, at += 16) {
      std::uint32_t values[4];
      std::uint32_t codes = 0;
      for (std::uint32_t i = 0; i < 4; ++i) {
        values[i] = Load32(at + i * 4) & FatEntry::Mask32;
        const std::uint32_t used = values[i] != FatEntry::Free ? 1U : 0U;
        const std::uint32_t next = values[i] == cluster + i + 1 ? 1U : 0U;
        const std::uint32_t ends = values[i] >= endOfChainFirst ? 1U : 0U;
        codes |= used * (OtherCode - 2 * next - ends) << (i * 2);
      }
      fat.Codes[cluster / 4] = static_cast<std::uint8_t>(codes);
      if ((codes & (codes >> 1) & 0x55U) != 0) {
        for (std::uint32_t i = 0; i < 4; ++i) {
          if ((codes >> (i * 2) & 3U) == OtherCode)
            others.emplace_back(cluster + i, values[i]);
        }
      }
    }
  }
  for (; cluster < end; ++cluster) {
    const std::uint32_t code =
        codeOf(cluster, EntryFromBytes(volume.FatBits, bytes.data(), from, cluster));
    fat.Codes[cluster / 4] |= static_cast<std::uint8_t>(code << (cluster % 4 * 2));
  }
  fat.PieceRead[piece] = 1;
}

std::uint32_t CompactFatEntry(FatVolume& volume, std::uint32_t cluster) {
  FatVolume::CompactFat& fat = volume.Compact;
  if (std::uint64_t{cluster} >= std::uint64_t{volume.ClusterCount} + 2)
    RaiseDosError(DeviceIoError, "");
  const std::uint32_t piece = cluster / fat.PieceClusters;
  if (fat.PieceRead[piece] == 0)
    ReadCompactPiece(volume, piece);
  switch ((fat.Codes[cluster / 4] >> (cluster % 4 * 2)) & 3) {
    case FreeCode:
      return FatEntry::Free;
    case NextCode:
      return cluster + 1;
    case EndCode:
      return EndOfChainMark(volume);
    default: {
      const auto& others = fat.Others[piece];
      const auto found =
          std::lower_bound(others.begin(), others.end(), cluster,
                           [](const std::pair<std::uint32_t, std::uint32_t>& other,
                              std::uint32_t wanted) { return other.first < wanted; });
      return found->second;
    }
  }
}

std::uint64_t FatKeptWholeLimit = UINT64_MAX;

void SetUpCompactFat(FatVolume& volume) {
  FatVolume::CompactFat& fat = volume.Compact;
  fat.InUse = true;
  // A multiple of four, so that a piece starts on a whole byte of codes
  // (and a FAT12 piece on a whole byte of the FAT).
  fat.PieceClusters = static_cast<std::uint32_t>(CompactFatPieceBytes * 8 /
                                                 static_cast<std::size_t>(volume.FatBits)) &
                      ~3U;
  const std::uint64_t entries = std::uint64_t{volume.ClusterCount} + 2;
  const std::size_t pieces =
      static_cast<std::size_t>((entries + fat.PieceClusters - 1) / fat.PieceClusters);
  fat.Codes.assign(static_cast<std::size_t>((entries + 3) / 4), 0);
  fat.PieceRead.assign(pieces, 0);
  fat.Others.assign(pieces, {});
}

}  // namespace

void SetFatKeptWholeLimit(std::uint64_t bytes) {
  FatKeptWholeLimit = bytes;
}

std::uint32_t ReadFatEntry(FatVolume& volume, std::uint32_t cluster) {
  if (volume.Compact.InUse)
    return CompactFatEntry(volume, cluster);
  auto byteAt = [&volume](std::uint64_t offset) -> std::uint32_t {
    return FatByte(volume, offset);
  };
  switch (volume.FatBits) {
    case 12: {
      std::uint64_t offset = cluster + cluster / 2;
      std::uint32_t pair = byteAt(offset) | byteAt(offset + 1) << 8;
      return (cluster & 1) != 0 ? pair >> 4 : pair & 0xFFF;
    }
    case 16: {
      // The blocks hold whole FAT16 and FAT32 entries.
      const std::uint64_t offset = std::uint64_t{cluster} * 2;
      const FatVolume::FatBlock& block = FatBlockOf(volume, offset);
      if (offset + 2 > block.Offset + block.Bytes.size())
        RaiseDosError(DeviceIoError, "");
      return Load16(block.Bytes.data() + (offset - block.Offset));
    }
    default: {
      const std::uint64_t offset = std::uint64_t{cluster} * 4;
      const FatVolume::FatBlock& block = FatBlockOf(volume, offset);
      if (offset + 4 > block.Offset + block.Bytes.size())
        RaiseDosError(DeviceIoError, "");
      return Load32(block.Bytes.data() + (offset - block.Offset)) & FatEntry::Mask32;
    }
  }
}

bool IsDataCluster(const FatVolume& volume, std::uint32_t cluster) {
  return cluster >= FatEntry::FirstDataCluster &&
         cluster - FatEntry::FirstDataCluster < volume.ClusterCount;
}

bool IsEndOfChain(const FatVolume& volume, std::uint32_t entry) {
  switch (volume.FatBits) {
    case 12:
      return entry >= FatEntry::EndOfChainFirst12;
    case 16:
      return entry >= FatEntry::EndOfChainFirst16;
    default:
      return entry >= FatEntry::EndOfChainFirst32;
  }
}

std::uint32_t EndOfChainMark(const FatVolume& volume) {
  switch (volume.FatBits) {
    case 12:
      return FatEntry::EndOfChain12;
    case 16:
      return FatEntry::EndOfChain16;
    default:
      return FatEntry::EndOfChain32;
  }
}

std::uint64_t ClusterOffset(const FatVolume& volume, std::uint32_t cluster) {
  return volume.DataOffset +
         std::uint64_t{cluster - FatEntry::FirstDataCluster} * volume.ClusterBytes;
}

void NoteFatBytesWritten(FatVolume& volume, std::uint64_t offset, const std::uint8_t* bytes,
                         std::size_t length) {
  for (FatVolume::FatBlock& block : volume.FatCache) {
    if (block.Offset == UINT64_MAX)
      continue;
    const std::uint64_t blockEnd = block.Offset + block.Bytes.size();
    const std::uint64_t from = std::max(offset, block.Offset);
    const std::uint64_t to = std::min(offset + length, blockEnd);
    if (from >= to)
      continue;
    std::memcpy(block.Bytes.data() + (from - block.Offset), bytes + (from - offset),
                static_cast<std::size_t>(to - from));
  }
}

namespace {

// Decodes the entries of bytes (count of them, the first at slot) into
// listing; false once the end mark is met.
// The part of DecodeDirectoryEntry that fills an entry the checks let
// through, for a listing's loop to have in line.
inline void FillListedEntry(const FatVolume& volume, const std::uint8_t* raw, std::uint32_t slot,
                            DriveEntry& entry) {
  std::memcpy(entry.StoredName.data(), raw + DirectoryEntry::Name, entry.StoredName.size());
  // The name and the attribute byte after it are twelve bytes of the entry.
  MakeMatchNameOfEntry(raw + DirectoryEntry::Name, entry.MatchName);
  if (raw[DirectoryEntry::Name] == DirectoryEntry::KanjiE5Mark) {
    entry.StoredName[0] = static_cast<char>(DirectoryEntry::DeletedMark);
    entry.MatchName[0] = static_cast<char>(DirectoryEntry::DeletedMark);
  }
  entry.Attributes = raw[DirectoryEntry::Attributes];
  entry.Key = Load16(raw + DirectoryEntry::FirstClusterLow);
  if (volume.FatBits == 32)
    entry.Key |= Load16(raw + DirectoryEntry::FirstClusterHigh) << 16;
  entry.Size = Load32(raw + DirectoryEntry::FileSize);
  entry.WriteDate = static_cast<std::uint16_t>(Load16(raw + DirectoryEntry::WriteDate));
  entry.WriteTime = static_cast<std::uint16_t>(Load16(raw + DirectoryEntry::WriteTime));
  entry.Slot = slot;
}

// True for the 32 bytes of an entry a listing holds: not the end mark, a
// deleted entry, a piece of a long name, "." or "..".
inline bool IsListedEntry(const std::uint8_t* raw) {
  const std::uint8_t first = raw[DirectoryEntry::Name];
  return first != DirectoryEntry::EndMark && first != DirectoryEntry::DeletedMark &&
         first != DirectoryEntry::DotMark &&
         (raw[DirectoryEntry::Attributes] & DirectoryEntry::LongNameAttributeMask) !=
             DirectoryEntry::LongNameAttributes;
}

// Decodes the entries of bytes (count of them, the first at slot) into
// listing; false once the end mark is met. Room for all of them is made at
// once (growing by doubling), but only the entries listed are made: most of
// a directory's first read lies past its end mark.
bool DecodeEntries(const FatVolume& volume, const std::uint8_t* bytes, std::size_t count,
                   std::uint32_t slot, DriveDirectory& listing) {
  std::vector<DriveEntry>& entries = listing.Entries;
  const std::size_t wanted = entries.size() + count;
  if (wanted > entries.capacity())
    entries.reserve(std::max(wanted, 2 * entries.capacity()));
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* raw = bytes + i * EntryBytes;
    if (raw[DirectoryEntry::Name] == DirectoryEntry::EndMark)
      return false;
    if (IsListedEntry(raw))
      FillListedEntry(volume, raw, slot + static_cast<std::uint32_t>(i), entries.emplace_back());
  }
  return true;
}

// The bytes read first of each directory cluster, and how many clusters are
// read before the choice between that and whole clusters is made again.
constexpr std::uint32_t FirstReadWanted = 1024;
constexpr std::uint32_t ClustersBetweenChoices = 64;

// Reads cluster's bytes into volume.DirectoryBytes and decodes them into
// listing, the first of them at slot: first part of it, then the rest only
// when the end mark was not in that part. False once the end mark is met.
bool ReadDirectoryCluster(FatVolume& volume, std::uint64_t offset, std::uint32_t slot,
                          DriveDirectory& listing) {
  const std::uint32_t clusterBytes = volume.ClusterBytes;
  if (offset > volume.File.Size || clusterBytes > volume.File.Size - offset)
    RaiseDosError(DeviceIoError, "");
  volume.DirectoryBytes.resize(clusterBytes);
  std::uint8_t* bytes = volume.DirectoryBytes.data();
  if (volume.FirstReadBytes == 0 || volume.ClustersRead >= ClustersBetweenChoices) {
    const bool partPays = volume.ClustersReadTwice * 4 <= volume.ClustersRead;
    volume.FirstReadBytes = partPays ? std::min(clusterBytes, FirstReadWanted) : clusterBytes;
    volume.ClustersRead = 0;
    volume.ClustersReadTwice = 0;
  }
  ++volume.ClustersRead;
  const std::uint32_t first = volume.FirstReadBytes;
  ReadVolumeBytes(volume.File, offset, first, bytes);
  if (!DecodeEntries(volume, bytes, first / EntryBytes, slot, listing))
    return false;
  if (first == clusterBytes)
    return true;
  ++volume.ClustersReadTwice;
  ReadVolumeBytes(volume.File, offset + first, clusterBytes - first, bytes + first);
  return DecodeEntries(volume, bytes + first, (clusterBytes - first) / EntryBytes,
                       slot + first / EntryBytes, listing);
}

// Reads the directory at key into listing: the fixed root, or the cluster
// chain from key, bounded by the largest directory DOS allows (so a chain
// that loops ends there with DosError 57). The clusters after the one with
// the end mark are not read, but their chain is followed and checked all the
// same.
void ParseDirectory(FatVolume& volume, std::uint32_t key, DriveDirectory& listing) {
  listing.Entries.clear();
  listing.SortedByName.clear();
  if (key == 0) {
    std::vector<std::uint8_t> bytes(std::size_t{volume.RootEntryCount} * EntryBytes);
    ReadVolumeBytes(volume.File, volume.RootOffset, bytes.size(), bytes.data());
    DecodeEntries(volume, bytes.data(), volume.RootEntryCount, 0, listing);
    IndexDirectoryByName(listing);
    return;
  }
  bool ended = false;
  std::uint32_t cluster = key;
  for (std::uint64_t read = 0;; read += volume.ClusterBytes) {
    if (!IsDataCluster(volume, cluster))
      RaiseDosError(DeviceIoError, "");
    if (read + volume.ClusterBytes > MaxDirectoryBytes)
      RaiseDosError(DeviceIoError, "");
    const std::uint64_t offset = ClusterOffset(volume, cluster);
    if (!ended) {
      ended = !ReadDirectoryCluster(volume, offset, static_cast<std::uint32_t>(read / EntryBytes),
                                    listing);
    } else if (offset > volume.File.Size || volume.ClusterBytes > volume.File.Size - offset) {
      RaiseDosError(DeviceIoError, "");
    }
    const std::uint32_t next = ReadFatEntry(volume, cluster);
    if (IsEndOfChain(volume, next))
      break;
    cluster = next;
  }
  IndexDirectoryByName(listing);
}

// A read-only volume looks up only the keys a directory can have: data
// clusters, and 0 for the fixed root of FAT12/16.
void CheckDirectoryKey(const FatVolume& volume, std::uint32_t key) {
  const bool fixedRoot = key == 0 && volume.FatBits != 32;
  if (!fixedRoot && !IsDataCluster(volume, key))
    RaiseDosError(DeviceIoError, "");
}

// A cold volume: the host fetches ahead the FAT kept two bits a cluster
// (one kept whole was read at the start) and the subdirectories of a
// directory read for the first time, which the walk reads next.
void FetchAhead(FatVolume& volume, const DriveDirectory& listing) {
  if (!volume.FatFetchedAhead) {
    volume.FatFetchedAhead = true;
    if (volume.Compact.InUse)
      HintVolumeBytes(volume.File, volume.FatOffset, volume.FatBytes);
  }
  for (const DriveEntry& entry : listing.Entries) {
    if (IsDirectoryEntry(entry) && IsDataCluster(volume, entry.Key))
      HintVolumeBytes(volume.File, ClusterOffset(volume, entry.Key), volume.ClusterBytes);
  }
}

const DriveDirectory& ReadKeptListing(FatVolume& volume, std::uint32_t key) {
  CheckDirectoryKey(volume, key);
  KeptDirectory* record = FindKeptDirectory(volume.Kept, key);
  if (const DriveDirectory* kept = FindKeptListing(volume.Kept, key, record))
    return *kept;
  DriveDirectory& listing = ListingToFill(volume.Kept);
  ParseDirectory(volume, key, listing);
  if (record == nullptr && volume.File.Cold)
    FetchAhead(volume, listing);
  return KeepListing(volume.Kept, key, listing, record);
}

}  // namespace

namespace {

// The fields of a boot sector's parameter block that the layout is built from.
struct BootParameters {
  std::uint32_t BytesPerSector = 0;
  std::uint32_t SectorsPerCluster = 0;
  std::uint32_t ReservedSectors = 0;
  std::uint32_t FatCount = 0;
  std::uint32_t RootEntryCount = 0;
  std::uint32_t TotalSectors = 0;
  std::uint32_t FatSectors = 0;
  std::uint32_t RootCluster = 0;    // FAT32 only
  std::uint32_t ExtendedFlags = 0;  // FAT32 only
  bool Fat32Layout = false;         // the 16-bit FAT size is 0
};

BootParameters ReadBootParameters(const std::uint8_t* boot) {
  BootParameters bpb;
  bpb.BytesPerSector = Load16(boot + BootSector::BytesPerSector);
  bpb.SectorsPerCluster = boot[BootSector::SectorsPerCluster];
  bpb.ReservedSectors = Load16(boot + BootSector::ReservedSectors);
  bpb.FatCount = boot[BootSector::FatCount];
  bpb.RootEntryCount = Load16(boot + BootSector::RootEntryCount);
  bpb.TotalSectors = Load16(boot + BootSector::TotalSectors16);
  if (bpb.TotalSectors == 0)
    bpb.TotalSectors = Load32(boot + BootSector::TotalSectors32);
  bpb.FatSectors = Load16(boot + BootSector::FatSectors16);
  bpb.Fat32Layout = bpb.FatSectors == 0;
  if (bpb.Fat32Layout) {
    bpb.FatSectors = Load32(boot + BootSector::FatSectors32);
    bpb.RootCluster = Load32(boot + BootSector::RootCluster);
    bpb.ExtendedFlags = Load16(boot + BootSector::ExtendedFlags);
  }
  return bpb;
}

// The layout that a checked parameter block gives, or the reason it is not
// one of a FAT volume.
struct CheckedLayout {
  std::string Problem;  // empty when the parameter block checks out
  int FatBits = 0;
  std::uint64_t ClusterCount = 0;
  std::uint64_t RootSectors = 0;
};

CheckedLayout CheckBootParameters(const BootParameters& bpb) {
  CheckedLayout layout;
  const auto fail = [&layout](std::string problem) {
    layout.Problem = std::move(problem);
    return layout;
  };
  if (bpb.BytesPerSector < 512 || bpb.BytesPerSector > 4096 || !IsPowerOfTwo(bpb.BytesPerSector)) {
    return fail("bytes per sector " + std::to_string(bpb.BytesPerSector));
  }
  if (bpb.SectorsPerCluster > 128 || !IsPowerOfTwo(bpb.SectorsPerCluster))
    return fail("sectors per cluster " + std::to_string(bpb.SectorsPerCluster));
  if (bpb.ReservedSectors == 0)
    return fail("no reserved sectors");
  if (bpb.FatCount == 0)
    return fail("no FAT");
  if (bpb.FatSectors == 0)
    return fail("FAT size 0");
  if (bpb.TotalSectors == 0)
    return fail("total sectors 0");
  if (bpb.Fat32Layout && bpb.RootEntryCount != 0)
    return fail("root entries on a FAT32 layout");
  if (!bpb.Fat32Layout && bpb.RootEntryCount == 0)
    return fail("no root directory");

  const std::uint64_t sectorBytes = bpb.BytesPerSector;
  layout.RootSectors =
      (std::uint64_t{bpb.RootEntryCount} * EntryBytes + sectorBytes - 1) / sectorBytes;
  const std::uint64_t metaSectors = std::uint64_t{bpb.ReservedSectors} +
                                    std::uint64_t{bpb.FatCount} * bpb.FatSectors +
                                    layout.RootSectors;
  if (metaSectors >= bpb.TotalSectors)
    return fail("FAT and root fill the volume");
  layout.ClusterCount = (bpb.TotalSectors - metaSectors) / bpb.SectorsPerCluster;
  if (layout.ClusterCount == 0)
    return fail("no data clusters");
  if (layout.ClusterCount > 0x0FFFFFF5)
    return fail("too many clusters");

  // The type follows from the count of clusters alone.
  layout.FatBits = layout.ClusterCount < 4085 ? 12 : layout.ClusterCount < 65525 ? 16 : 32;
  if ((layout.FatBits == 32) != bpb.Fat32Layout)
    return fail("FAT type and layout disagree");
  const std::uint64_t fatBytes = std::uint64_t{bpb.FatSectors} * sectorBytes;
  if ((layout.ClusterCount + 2) * static_cast<std::uint64_t>(layout.FatBits) > fatBytes * 8)
    return fail("FAT too small for the clusters");
  if (layout.FatBits == 32 && (bpb.RootCluster < 2 || bpb.RootCluster - 2 >= layout.ClusterCount)) {
    return fail("root cluster out of range");
  }
  return layout;
}

// The problem of a boot sector's signature and parameter block; "" when it
// is the boot sector of a FAT volume.
std::string BootSectorProblemOf(const std::uint8_t* boot) {
  if (boot[BootSector::Signature] != BootSector::SignatureByte0 ||
      boot[BootSector::Signature + 1] != BootSector::SignatureByte1) {
    return "bad boot sector signature";
  }
  return CheckBootParameters(ReadBootParameters(boot)).Problem;
}

void LayOutVolume(FatVolume& volume, const BootParameters& bpb, const CheckedLayout& layout) {
  const std::uint64_t sectorBytes = bpb.BytesPerSector;
  volume.FatBits = layout.FatBits;
  volume.BytesPerSector = bpb.BytesPerSector;
  volume.SectorsPerCluster = bpb.SectorsPerCluster;
  volume.ClusterBytes = bpb.BytesPerSector * bpb.SectorsPerCluster;
  volume.ClusterCount = static_cast<std::uint32_t>(layout.ClusterCount);
  volume.RootEntryCount = bpb.RootEntryCount;
  volume.FatAreaOffset = std::uint64_t{bpb.ReservedSectors} * sectorBytes;
  volume.FatBytes = std::uint64_t{bpb.FatSectors} * sectorBytes;
  volume.FatCount = bpb.FatCount;
  volume.FatOffset = volume.FatAreaOffset;
  // A FAT32 volume may keep only one copy of the FAT up to date; that copy
  // is the one read (and the only one written).
  const std::uint32_t activeFat = bpb.ExtendedFlags & BootSector::ActiveFatMask;
  if (layout.FatBits == 32 && (bpb.ExtendedFlags & BootSector::SingleActiveFat) != 0 &&
      activeFat < bpb.FatCount) {
    volume.SingleActiveFat = true;
    volume.FatOffset += activeFat * volume.FatBytes;
  }
  volume.RootOffset = volume.FatAreaOffset + std::uint64_t{bpb.FatCount} * volume.FatBytes;
  volume.DataOffset = volume.RootOffset + layout.RootSectors * sectorBytes;
  volume.RootCluster = layout.FatBits == 32 ? bpb.RootCluster : 0;
}

}  // namespace

bool IsFatBootSector(const std::uint8_t* sector) {
  return BootSectorProblemOf(sector).empty();
}

void OpenFatVolume(FatVolume& volume) {
  std::array<std::uint8_t, BootSector::Bytes> boot{};
  if (volume.File.Size < boot.size())
    RaiseBadVolume("shorter than a boot sector");
  ReadVolumeBytes(volume.File, 0, boot.size(), boot.data());
  if (const std::string problem = BootSectorProblemOf(boot.data()); !problem.empty())
    RaiseBadVolume(problem);
  const BootParameters bpb = ReadBootParameters(boot.data());
  LayOutVolume(volume, bpb, CheckBootParameters(bpb));
  // The FAT and the fixed root must lie in the image; the data clusters are
  // checked as they are read.
  if (volume.DataOffset > volume.File.Size)
    RaiseBadVolume("FAT past the end of the image");
  if (!volume.File.Writable) {
    // A FAT that the blocks kept hold whole is kept as it is (each block read
    // once, none to decode); a larger one two bits a cluster.
    if (volume.FatBytes > std::min(FatKeptWholeLimit, FatBlockBytes * volume.FatCache.size()))
      SetUpCompactFat(volume);
    volume.KeepsListingsCompactly = true;
    volume.Kept.BudgetBytes = ListingBudget();
    volume.File.ProbeCache = true;
    if (!volume.Compact.InUse)
      ReadKeptFatInOrder(volume);
  }
}

std::uint32_t RootDirectoryKey(const FatVolume& volume) {
  return volume.RootCluster;
}

bool DecodeDirectoryEntry(const FatVolume& volume, const std::uint8_t* raw, std::uint32_t slot,
                          DriveEntry& entry) {
  // Only a first byte of 0x00 ends a directory; any other is an entry, one
  // of eleven blanks included.
  if (!IsListedEntry(raw))
    return false;
  entry = DriveEntry{};
  FillListedEntry(volume, raw, slot, entry);
  return true;
}

const DriveDirectory& ReadDirectory(FatVolume& volume, std::uint32_t key) {
  if (volume.KeepsListingsCompactly)
    return ReadKeptListing(volume, key);
  auto found = volume.Directories.find(key);
  if (found != volume.Directories.end())
    return found->second;
  DriveDirectory directory;
  ParseDirectory(volume, key, directory);
  return volume.Directories.emplace(key, std::move(directory)).first->second;
}

const KeptDirectory& ReadKeptDirectory(FatVolume& volume, std::uint32_t key) {
  CheckDirectoryKey(volume, key);
  if (const KeptDirectory* kept = FindKeptDirectory(volume.Kept, key))
    return *kept;
  ReadKeptListing(volume, key);
  return *FindKeptDirectory(volume.Kept, key);
}

}  // namespace stashfix::fat
