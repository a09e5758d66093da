#include "platform/fat/writer/fat_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/core/dos_error.h"
#include "platform/fat/fat_layout.h"

namespace stashfix::fat {

namespace {

// The bytes of the FAT that hold cluster's entry: [first, first + count).
struct EntryBytes {
  std::uint64_t First = 0;
  std::uint64_t Count = 0;
};

EntryBytes EntryBytesOf(const FatVolume& volume, std::uint32_t cluster) {
  switch (volume.FatBits) {
    case 12:
      return {std::uint64_t{cluster} + cluster / 2, 2};
    case 16:
      return {std::uint64_t{cluster} * 2, 2};
    default:
      return {std::uint64_t{cluster} * 4, 4};
  }
}

// Puts value as cluster's entry into bytes, which hold the FAT from offset
// `from` on.
void PutEntry(const FatVolume& volume, std::uint8_t* bytes, std::uint64_t from,
              std::uint32_t cluster, std::uint32_t value) {
  const EntryBytes place = EntryBytesOf(volume, cluster);
  std::uint8_t* at = bytes + (place.First - from);
  switch (volume.FatBits) {
    case 12:
      if ((cluster & 1) != 0) {
        at[0] = static_cast<std::uint8_t>((at[0] & 0x0F) | (value & 0x0F) << 4);
        at[1] = static_cast<std::uint8_t>(value >> 4 & 0xFF);
      } else {
        at[0] = static_cast<std::uint8_t>(value & 0xFF);
        at[1] = static_cast<std::uint8_t>((at[1] & 0xF0) | (value >> 8 & 0x0F));
      }
      return;
    case 16:
      Store16(at, value);
      return;
    default:
      // The top four bits of a FAT32 entry belong to no cluster number and stay.
      Store32(at, (Load32(at) & ~FatEntry::Mask32) | (value & FatEntry::Mask32));
      return;
  }
}

// The entry of cluster as bytes (holding the FAT from `from` on) give it.
std::uint32_t EntryIn(const FatVolume& volume, const std::uint8_t* bytes, std::uint64_t from,
                      std::uint32_t cluster) {
  const EntryBytes place = EntryBytesOf(volume, cluster);
  const std::uint8_t* at = bytes + (place.First - from);
  switch (volume.FatBits) {
    case 12: {
      const std::uint32_t pair = Load16(at);
      return (cluster & 1) != 0 ? pair >> 4 : pair & 0xFFF;
    }
    case 16:
      return Load16(at);
    default:
      return Load32(at) & FatEntry::Mask32;
  }
}

std::uint64_t BlockOf(std::uint64_t imageOffset) {
  return imageOffset / AtomicWriteBytes;
}

// True when FAT bytes [first, end) lie in one AtomicWriteBytes block in
// every copy written.
bool InOneBlock(const FatWriter& writer, std::uint64_t first, std::uint64_t end) {
  const std::uint64_t base = writer.Volume->File.BaseOffset;
  for (std::uint64_t copy : writer.FatCopies) {
    if (BlockOf(base + copy + first) != BlockOf(base + copy + end - 1))
      return false;
  }
  return true;
}

// Runs a host write; a failure stops all writing to the volume.
template <typename Write>
void GuardedWrite(FatWriter& writer, Write write) {
  CheckWriting(writer);
  try {
    write();
  } catch (DosError& error) {
    writer.StoppedError = error.Number;
    writer.StoppedMessage = error.Message;
    writer.StoppedKind = error.Kind;
    throw;
  }
}

// Keeps the free count right as an entry changes from old to value.
void CountChange(FatWriter& writer, std::uint32_t old, std::uint32_t value) {
  if (!writer.FreeCountKnown || (old == FatEntry::Free) == (value == FatEntry::Free))
    return;
  if (value == FatEntry::Free)
    ++writer.FreeCount;
  else
    --writer.FreeCount;
}

// A change of several entries held by one block in every copy: the bytes
// [first, end) of the FAT, as they are, with the changes made.
struct FatPiece {
  std::uint64_t First = 0;
  std::uint64_t End = 0;
  std::vector<FatChange> Changes;
};

void WritePiece(FatWriter& writer, const FatPiece& piece, WriteStep step) {
  FatVolume& volume = *writer.Volume;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(piece.End - piece.First));
  ReadFatBytes(volume, piece.First, bytes.size(), bytes.data());
  std::vector<std::uint32_t> old;
  for (const auto& [cluster, value] : piece.Changes) {
    old.push_back(EntryIn(volume, bytes.data(), piece.First, cluster));
    PutEntry(volume, bytes.data(), piece.First, cluster, value);
  }
  for (std::size_t copy = 0; copy < writer.FatCopies.size(); ++copy) {
    WriteStructure(writer, writer.FatCopies[copy] + piece.First, bytes.data(), bytes.size(), step);
    if (copy == 0)
      NoteFatBytesWritten(volume, piece.First, bytes.data(), bytes.size());
  }
  for (std::size_t i = 0; i < piece.Changes.size(); ++i)
    CountChange(writer, old[i], piece.Changes[i].second);
}

// How much harm an entry's value does if a stop leaves it there for a while
// in place of old or value: none when it is one of them, little for an end
// mark or a cluster number in range (a lost cluster that fsck.fat reclaims),
// more for anything else.
int HarmOf(const FatVolume& volume, std::uint32_t between, std::uint32_t old, std::uint32_t value) {
  if (between == old || between == value)
    return 0;
  if (IsEndOfChain(volume, between))
    return 1;
  if (between == FatEntry::Free || IsDataCluster(volume, between))
    return 2;
  return 3;
}

// The step after step, for the second of two writes that must not pass it.
WriteStep NextStep(WriteStep step) {
  return static_cast<WriteStep>(std::min(static_cast<int>(step) + 1, HeldWriteSteps - 1));
}

// A FAT12 entry whose two bytes lie in different blocks of some copy: each
// byte is written on its own in that copy, the one whose in-between value
// does less harm first (in a group, a step before the other).
void WriteSplitEntry(FatWriter& writer, std::uint32_t cluster, std::uint32_t value,
                     WriteStep step) {
  FatVolume& volume = *writer.Volume;
  const EntryBytes place = EntryBytesOf(volume, cluster);
  // Room for the widest entry, though only a FAT12 entry's two bytes are used.
  std::array<std::uint8_t, 4> before{};
  ReadFatBytes(volume, place.First, 2, before.data());
  std::array<std::uint8_t, 4> after = before;
  PutEntry(volume, after.data(), place.First, cluster, value);
  const std::uint32_t old = EntryIn(volume, before.data(), place.First, cluster);
  const std::array<std::uint8_t, 4> lowFirst{after[0], before[1], 0, 0};
  const std::array<std::uint8_t, 4> highFirst{before[0], after[1], 0, 0};
  const bool writeLowFirst =
      HarmOf(volume, EntryIn(volume, lowFirst.data(), place.First, cluster), old, value) <=
      HarmOf(volume, EntryIn(volume, highFirst.data(), place.First, cluster), old, value);
  const std::uint64_t base = volume.File.BaseOffset;
  for (std::size_t copy = 0; copy < writer.FatCopies.size(); ++copy) {
    const std::uint64_t at = writer.FatCopies[copy] + place.First;
    if (BlockOf(base + at) == BlockOf(base + at + 1)) {
      WriteStructure(writer, at, after.data(), 2, step);
    } else if (writeLowFirst) {
      WriteStructure(writer, at, &after[0], 1, step);
      WriteStructure(writer, at + 1, &after[1], 1, NextStep(step));
    } else {
      WriteStructure(writer, at + 1, &after[1], 1, step);
      WriteStructure(writer, at, &after[0], 1, NextStep(step));
    }
    if (copy == 0)
      NoteFatBytesWritten(volume, place.First, after.data(), 2);
  }
  CountChange(writer, old, value);
}

void CountFreeClusters(FatWriter& writer) {
  if (writer.FreeCountKnown)
    return;
  FatVolume& volume = *writer.Volume;
  std::uint32_t free = 0;
  for (std::uint32_t cluster = FatEntry::FirstDataCluster;
       cluster - FatEntry::FirstDataCluster < volume.ClusterCount; ++cluster) {
    if (ReadFatEntry(volume, cluster) == FatEntry::Free)
      ++free;
  }
  writer.FreeCount = free;
  writer.FreeCountKnown = true;
}

// Free clusters that are never allocated (their FAT12 entries cross a block).
std::uint32_t FreeUnusableCount(FatWriter& writer) {
  std::uint32_t count = 0;
  for (std::uint32_t cluster : writer.CrossingClusters) {
    if (ReadFatEntry(*writer.Volume, cluster) == FatEntry::Free)
      ++count;
  }
  return count;
}

// Puts the held steps on the disk, each followed by a flush.
void WriteHeldSteps(FatWriter& writer) {
  for (int step = 0; step < HeldWriteSteps; ++step) {
    bool wrote = false;
    GuardedWrite(writer, [&] { wrote = WriteHeldVolumeBytes(writer.Volume->File, step); });
    if (wrote)
      GuardedWrite(writer, [&writer] { FlushVolume(writer.Volume->File); });
  }
}

}  // namespace

void OpenFatWriter(FatWriter& writer, FatVolume& volume) {
  writer = FatWriter{};
  writer.Volume = &volume;
  writer.FatCopies.push_back(volume.FatOffset);
  if (!volume.SingleActiveFat) {
    for (std::uint32_t copy = 0; copy < volume.FatCount; ++copy) {
      const std::uint64_t offset = volume.FatAreaOffset + copy * volume.FatBytes;
      if (offset != volume.FatOffset)
        writer.FatCopies.push_back(offset);
    }
  }
  writer.LastAllocated = FatEntry::FirstDataCluster - 1;
  if (volume.FatBits == 12) {
    for (std::uint32_t cluster = FatEntry::FirstDataCluster;
         cluster - FatEntry::FirstDataCluster < volume.ClusterCount; ++cluster) {
      if (FatEntryCrossesBlock(writer, cluster))
        writer.CrossingClusters.push_back(cluster);
    }
  }

  std::array<std::uint8_t, BootSector::Bytes> boot{};
  ReadVolumeBytes(volume.File, 0, boot.size(), boot.data());
  if (volume.FatBits != 32) {
    if (boot[BootSector::ExtendedSignature] == BootSector::ExtendedSignatureMark)
      writer.BootLabelOffset = BootSector::VolumeLabel;
    return;
  }
  if (boot[BootSector::ExtendedSignature32] == BootSector::ExtendedSignatureMark)
    writer.BootLabelOffset = BootSector::VolumeLabel32;
  const std::uint64_t sectorBytes = volume.BytesPerSector;
  const std::uint32_t reserved = Load16(boot.data() + BootSector::ReservedSectors);
  const std::uint32_t backup = Load16(boot.data() + BootSector::BackupBootSector);
  if (writer.BootLabelOffset != 0 && backup != 0 && backup < reserved) {
    std::array<std::uint8_t, BootSector::Bytes> copy{};
    ReadVolumeBytes(volume.File, backup * sectorBytes, copy.size(), copy.data());
    // The backup's label is kept equal to the boot sector's only where the
    // backup is a copy of it.
    if (std::memcmp(copy.data() + BootSector::BytesPerSector,
                    boot.data() + BootSector::BytesPerSector,
                    BootSector::VolumeLabel32 - BootSector::BytesPerSector) == 0 &&
        copy[BootSector::Signature] == BootSector::SignatureByte0 &&
        copy[BootSector::Signature + 1] == BootSector::SignatureByte1) {
      writer.BackupBootLabelOffset = backup * sectorBytes + BootSector::VolumeLabel32;
    }
  }
  const std::uint32_t fsInfo = Load16(boot.data() + BootSector::FsInfoSector);
  if (fsInfo == 0 || fsInfo >= reserved)
    return;
  std::array<std::uint8_t, FsInfo::Bytes> info{};
  ReadVolumeBytes(volume.File, fsInfo * sectorBytes, info.size(), info.data());
  if (Load32(info.data() + FsInfo::LeadSignature) != FsInfo::LeadSignatureValue ||
      Load32(info.data() + FsInfo::StructSignature) != FsInfo::StructSignatureValue ||
      Load32(info.data() + FsInfo::TrailSignature) != FsInfo::TrailSignatureValue) {
    return;
  }
  writer.FsInfoOffset = fsInfo * sectorBytes;
  const std::uint32_t hint = Load32(info.data() + FsInfo::NextFree);
  if (IsDataCluster(volume, hint))
    writer.LastAllocated = hint;
}

void CheckWriting(const FatWriter& writer) {
  if (!writer.Volume->File.Writable)
    throw DosError{PermissionDeniedError, "", "the volume is read-only"};
  if (writer.StoppedError != 0)
    throw DosError{writer.StoppedError, "", writer.StoppedMessage, writer.StoppedKind};
}

void RaiseDamaged(FatWriter& writer, const std::string& what) {
  writer.StoppedError = DeviceIoError;
  writer.StoppedMessage = "damaged volume (" + what + "): nothing more is written";
  writer.StoppedKind = DosErrorKind::Reason;
  throw DosError{writer.StoppedError, "", writer.StoppedMessage};
}

void BeginFreeCountChange(FatWriter& writer) {
  writer.FatChanged = true;
  if (writer.FsInfoOffset == 0 || writer.FsInfoMarkedUnknown)
    return;
  std::array<std::uint8_t, 4> unknown{};
  Store32(unknown.data(), FsInfo::Unknown);
  if (writer.Grouped) {
    // On the disk before any FAT change the group holds.
    GuardedWrite(writer, [&] {
      WriteVolumeBytes(writer.Volume->File, writer.FsInfoOffset + FsInfo::FreeCount, unknown.size(),
                       unknown.data());
      FlushVolume(writer.Volume->File);
    });
  } else {
    WriteStructure(writer, writer.FsInfoOffset + FsInfo::FreeCount, unknown.data(), unknown.size(),
                   WriteStep::Unreached);
  }
  writer.FsInfoMarkedUnknown = true;
}

void WriteStructure(FatWriter& writer, std::uint64_t offset, const std::uint8_t* bytes,
                    std::size_t length, WriteStep step) {
  if (writer.Grouped) {
    // Held whole: each block of it is written whole when the step is.
    GuardedWrite(writer, [&] {
      HoldVolumeBytes(writer.Volume->File, static_cast<int>(step), offset, length, bytes);
    });
    return;
  }
  const std::uint64_t base = writer.Volume->File.BaseOffset;
  while (length > 0) {
    const std::uint64_t blockEnd = (BlockOf(base + offset) + 1) * AtomicWriteBytes - base;
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, blockEnd - offset));
    GuardedWrite(writer, [&] { WriteVolumeBytes(writer.Volume->File, offset, piece, bytes); });
    offset += piece;
    bytes += piece;
    length -= piece;
  }
}

void WriteData(FatWriter& writer, std::uint64_t offset, const std::uint8_t* bytes,
               std::size_t length) {
  if (writer.Grouped) {
    GuardedWrite(writer, [&] {
      HoldVolumeBytes(writer.Volume->File, static_cast<int>(WriteStep::Unreached), offset, length,
                      bytes);
    });
    return;
  }
  GuardedWrite(writer, [&] { WriteVolumeBytes(writer.Volume->File, offset, length, bytes); });
}

std::vector<std::uint32_t> ReadChain(FatWriter& writer, std::uint32_t first,
                                     std::uint64_t maxClusters) {
  FatVolume& volume = *writer.Volume;
  std::vector<std::uint32_t> chain;
  std::uint32_t cluster = first;
  while (true) {
    if (!IsDataCluster(volume, cluster))
      RaiseDamaged(writer, "a chain leads to cluster " + std::to_string(cluster));
    if (chain.size() >= maxClusters || chain.size() >= volume.ClusterCount)
      RaiseDamaged(writer, "a chain is longer than its size");
    chain.push_back(cluster);
    const std::uint32_t next = ReadFatEntry(volume, cluster);
    if (IsEndOfChain(volume, next))
      break;
    cluster = next;
  }
  // A cluster met twice is a loop; its length bound above ends it, and the
  // sorted copy finds one that passed the bound's test.
  std::vector<std::uint32_t> sorted = chain;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
    RaiseDamaged(writer, "a chain runs through one cluster twice");
  return chain;
}

bool FatEntryCrossesBlock(const FatWriter& writer, std::uint32_t cluster) {
  const FatVolume& volume = *writer.Volume;
  if (volume.FatBits != 12)
    return false;
  const EntryBytes place = EntryBytesOf(volume, cluster);
  return !InOneBlock(writer, place.First, place.First + place.Count);
}

std::vector<std::uint32_t> FindFreeClusters(FatWriter& writer, std::uint32_t count, bool partial) {
  FatVolume& volume = *writer.Volume;
  CheckWriting(writer);
  std::vector<std::uint32_t> found;
  if (count == 0)
    return found;
  // The clusters a group frees at its commit are free once it has committed.
  if (AllocatableClusterCount(writer) < count && !writer.HeldFrees.empty())
    CommitWriteGroup(writer);
  if (AllocatableClusterCount(writer) < count && !partial)
    RaiseDosError(DiskFullError, "");
  std::uint32_t cluster = writer.LastAllocated;
  for (std::uint32_t looked = 0; looked < volume.ClusterCount && found.size() < count; ++looked) {
    ++cluster;
    if (!IsDataCluster(volume, cluster))
      cluster = FatEntry::FirstDataCluster;
    if (ReadFatEntry(volume, cluster) == FatEntry::Free && !FatEntryCrossesBlock(writer, cluster))
      found.push_back(cluster);
  }
  if (found.size() < count && !partial)
    RaiseDosError(DiskFullError, "");
  return found;
}

void WriteFatChanges(FatWriter& writer, const std::vector<FatChange>& changes, WriteStep step) {
  if (changes.empty())
    return;
  FatVolume& volume = *writer.Volume;
  CheckWriting(writer);
  CountFreeClusters(writer);
  BeginFreeCountChange(writer);
  FatPiece piece;
  const auto writePiece = [&writer, &piece, step] {
    if (!piece.Changes.empty())
      WritePiece(writer, piece, step);
    piece = FatPiece{};
  };
  for (const FatChange& change : changes) {
    if (!IsDataCluster(volume, change.first))
      RaiseDamaged(writer, "cluster " + std::to_string(change.first) + " out of range");
    const EntryBytes place = EntryBytesOf(volume, change.first);
    const std::uint64_t end = place.First + place.Count;
    if (!InOneBlock(writer, place.First, end)) {
      writePiece();
      WriteSplitEntry(writer, change.first, change.second, step);
      continue;
    }
    if (!piece.Changes.empty()) {
      const std::uint64_t first = std::min(piece.First, place.First);
      const std::uint64_t last = std::max(piece.End, end);
      if (!InOneBlock(writer, first, last))
        writePiece();
    }
    if (piece.Changes.empty()) {
      piece.First = place.First;
      piece.End = end;
    } else {
      piece.First = std::min(piece.First, place.First);
      piece.End = std::max(piece.End, end);
    }
    piece.Changes.push_back(change);
  }
  writePiece();
}

void WriteNewChain(FatWriter& writer, const std::vector<std::uint32_t>& chain,
                   std::uint32_t predecessor) {
  if (chain.empty())
    return;
  std::vector<FatChange> changes;
  changes.reserve(chain.size() + 1);
  changes.emplace_back(chain.back(), EndOfChainMark(*writer.Volume));
  for (std::size_t i = chain.size() - 1; i > 0; --i)
    changes.emplace_back(chain[i - 1], chain[i]);
  if (predecessor != 0)
    changes.emplace_back(predecessor, chain.front());
  WriteFatChanges(writer, changes);
  writer.LastAllocated = chain.back();
}

void FreeChain(FatWriter& writer, const std::vector<std::uint32_t>& chain) {
  std::vector<FatChange> changes;
  changes.reserve(chain.size());
  for (std::uint32_t cluster : chain)
    changes.emplace_back(cluster, FatEntry::Free);
  WriteFatChanges(writer, changes);
}

void FreeChainLetGo(FatWriter& writer, const std::vector<std::uint32_t>& chain) {
  if (chain.empty())
    return;
  if (!writer.Grouped) {
    FreeChain(writer, chain);
    return;
  }
  CheckWriting(writer);
  for (std::uint32_t cluster : chain) {
    if (!FatEntryCrossesBlock(writer, cluster))
      ++writer.HeldFreeClusters;
  }
  writer.HeldFrees.push_back(chain);
}

std::uint32_t FreeClusterCount(FatWriter& writer) {
  CountFreeClusters(writer);
  return writer.FreeCount;
}

std::uint32_t AllocatableClusterCount(FatWriter& writer) {
  const std::uint32_t free = FreeClusterCount(writer);
  const std::uint32_t unusable = FreeUnusableCount(writer);
  return free > unusable ? free - unusable : 0;
}

std::uint32_t FreeSpaceClusterCount(FatWriter& writer) {
  return AllocatableClusterCount(writer) + writer.HeldFreeClusters;
}

void WriteBootLabel(FatWriter& writer, const PaddedName& label) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(label.data());
  // After the root's entry, which fsck.fat mends the boot sector's from.
  if (writer.BootLabelOffset != 0)
    WriteStructure(writer, writer.BootLabelOffset, bytes, label.size(), WriteStep::Following);
  if (writer.BackupBootLabelOffset != 0)
    WriteStructure(writer, writer.BackupBootLabelOffset, bytes, label.size(), WriteStep::Following);
}

void FlushFatWriter(FatWriter& writer) {
  CheckWriting(writer);
  if (writer.Grouped) {
    if (writer.Volume->File.Held.Bytes > GroupHeldBytesLimit)
      CommitWriteGroup(writer);
    return;
  }
  const bool countKnown = writer.UnreachableClusters == 0;
  if (writer.FatChanged && writer.FsInfoOffset != 0 && countKnown) {
    std::array<std::uint8_t, 8> counts{};
    Store32(counts.data(), FreeClusterCount(writer));
    Store32(counts.data() + 4, writer.LastAllocated);
    WriteStructure(writer, writer.FsInfoOffset + FsInfo::FreeCount, counts.data(), counts.size(),
                   WriteStep::Unreached);
  }
  GuardedWrite(writer, [&writer] { FlushVolume(writer.Volume->File); });
  if (countKnown) {
    writer.FatChanged = false;
    writer.FsInfoMarkedUnknown = false;
  }
}

void BeginWriteGroup(FatWriter& writer) {
  writer.Grouped = true;
}

void CommitWriteGroup(FatWriter& writer) {
  if (!writer.Grouped || (writer.Volume->File.Held.Bytes == 0 && writer.HeldFrees.empty()))
    return;
  CheckWriting(writer);
  WriteHeldSteps(writer);
  if (writer.HeldFrees.empty())
    return;
  // The entries that let these chains go are on the disk.
  std::vector<std::vector<std::uint32_t>> frees;
  frees.swap(writer.HeldFrees);
  writer.HeldFreeClusters = 0;
  for (const std::vector<std::uint32_t>& chain : frees)
    FreeChain(writer, chain);
  WriteHeldSteps(writer);
}

void EndWriteGroup(FatWriter& writer) {
  if (!writer.Grouped)
    return;
  try {
    CommitWriteGroup(writer);
  } catch (const DosError&) {
    writer.Grouped = false;
    throw;
  }
  writer.Grouped = false;
  // A volume whose writing stopped has nothing more to put on the disk.
  if (writer.StoppedError == 0)
    FlushFatWriter(writer);
}

}  // namespace stashfix::fat
