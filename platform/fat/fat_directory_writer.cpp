#include "platform/fat/fat_directory_writer.h"

#include <algorithm>

#include "platform/core/dos_error.h"
#include "platform/fat/fat_layout.h"

namespace {

constexpr std::uint32_t SlotBytes = DirectoryEntry::Bytes;

std::uint32_t SlotsPerCluster(const FatVolume& volume) {
  return volume.ClusterBytes / SlotBytes;
}

// Reads the slots [first, first + count) of the directory, which lie in one
// cluster (or in the fixed root), into bytes.
void ReadSlots(FatWriter& writer, const FatDirectoryPlace& place, std::uint32_t first,
               std::uint32_t count, std::vector<std::uint8_t>& bytes) {
  bytes.resize(std::size_t{count} * SlotBytes);
  ReadVolumeBytes(writer.Volume->File, SlotOffset(writer, place, first), bytes.size(),
                  bytes.data());
}

bool IsLongNamePiece(const std::uint8_t* raw) {
  return raw[DirectoryEntry::Name] != DirectoryEntry::DeletedMark &&
         raw[DirectoryEntry::Name] != DirectoryEntry::EndMark &&
         (raw[DirectoryEntry::Attributes] & DirectoryEntry::LongNameAttributeMask) ==
             DirectoryEntry::LongNameAttributes;
}

}  // namespace

FatDirectoryPlace LocateDirectory(FatWriter& writer, std::uint32_t key) {
  FatVolume& volume = *writer.Volume;
  FatDirectoryPlace place;
  place.Key = key;
  if (key == 0) {
    place.SlotCount = volume.RootEntryCount;
    return place;
  }
  place.Clusters = ReadChain(writer, key, MaxDirectoryBytes / volume.ClusterBytes);
  place.SlotCount = static_cast<std::uint32_t>(place.Clusters.size()) * SlotsPerCluster(volume);
  return place;
}

std::uint64_t SlotOffset(const FatWriter& writer, const FatDirectoryPlace& place,
                         std::uint32_t slot) {
  const FatVolume& volume = *writer.Volume;
  if (place.Clusters.empty())
    return volume.RootOffset + std::uint64_t{slot} * SlotBytes;
  const std::uint32_t perCluster = SlotsPerCluster(volume);
  return ClusterOffset(volume, place.Clusters[slot / perCluster]) +
         std::uint64_t{slot % perCluster} * SlotBytes;
}

RawEntry ReadSlot(FatWriter& writer, const FatDirectoryPlace& place, std::uint32_t slot) {
  RawEntry raw{};
  ReadVolumeBytes(writer.Volume->File, SlotOffset(writer, place, slot), raw.size(), raw.data());
  return raw;
}

void WriteSlot(FatWriter& writer, const FatDirectoryPlace& place, std::uint32_t slot,
               const RawEntry& raw, WriteStep step) {
  WriteStructure(writer, SlotOffset(writer, place, slot), raw.data(), raw.size(), step);
}

std::uint32_t FindFreeSlot(FatWriter& writer, FatDirectoryPlace& place,
                           const std::set<std::uint32_t>& taken) {
  FatVolume& volume = *writer.Volume;
  CheckWriting(writer);
  // The slots are looked at a cluster (or the whole fixed root) at a time.
  const std::uint32_t step = place.Clusters.empty() ? place.SlotCount : SlotsPerCluster(volume);
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t first = 0; first < place.SlotCount; first += step) {
    ReadSlots(writer, place, first, step, bytes);
    for (std::uint32_t i = 0; i < step; ++i) {
      const std::uint8_t mark = bytes[std::size_t{i} * SlotBytes];
      if (mark == DirectoryEntry::DeletedMark) {
        if (taken.count(first + i) != 0)
          continue;
        return first + i;
      }
      if (mark != DirectoryEntry::EndMark)
        continue;
      // The end mark ends the listing; what follows it must stay unread once
      // this slot holds an entry, so the next slot becomes the end mark first
      // (a step before the entry: past the end, it is read by nothing).
      const std::uint32_t slot = first + i;
      if (slot + 1 < place.SlotCount) {
        const RawEntry next = ReadSlot(writer, place, slot + 1);
        if (next[DirectoryEntry::Name] != DirectoryEntry::EndMark) {
          const std::uint8_t end = DirectoryEntry::EndMark;
          WriteStructure(writer, SlotOffset(writer, place, slot + 1), &end, 1,
                         WriteStep::Unreached);
        }
      }
      return slot;
    }
  }
  if (place.Clusters.empty())
    throw DosError{TooManyFilesError, "", "the root directory is full"};
  if (std::uint64_t{place.SlotCount + step} * SlotBytes > MaxDirectoryBytes)
    throw DosError{TooManyFilesError, "", "the directory holds as many entries as DOS allows"};
  // A new cluster, zeroed before it joins the chain: every slot of it reads
  // as the end of the directory.
  const std::vector<std::uint32_t> added = FindFreeClusters(writer, 1);
  const std::vector<std::uint8_t> zeros(volume.ClusterBytes, 0);
  WriteData(writer, ClusterOffset(volume, added.front()), zeros.data(), zeros.size());
  WriteNewChain(writer, added);
  WriteFatChanges(writer, {{place.Clusters.back(), added.front()}}, WriteStep::Reaching);
  place.Clusters.push_back(added.front());
  const std::uint32_t slot = place.SlotCount;
  place.SlotCount += step;
  return slot;
}

void MarkEntryDeleted(FatWriter& writer, const FatDirectoryPlace& place, std::uint32_t slot) {
  // The long-name pieces of this entry stand right before it, numbered 1,
  // 2, ... from the entry back, the farthest marked as the last, each with
  // the checksum of the entry's name.
  const RawEntry entry = ReadSlot(writer, place, slot);
  const std::uint8_t checksum = ShortNameChecksum(entry.data());
  std::vector<std::uint32_t> slots{slot};
  for (std::uint32_t order = 1; order <= slot && order <= DirectoryEntry::LongNameOrderMask;
       ++order) {
    const RawEntry piece = ReadSlot(writer, place, slot - order);
    if (!IsLongNamePiece(piece.data()) || piece[DirectoryEntry::LongNameChecksum] != checksum ||
        (piece[DirectoryEntry::LongNameOrder] & DirectoryEntry::LongNameOrderMask) != order) {
      break;
    }
    slots.push_back(slot - order);
    if ((piece[DirectoryEntry::LongNameOrder] & DirectoryEntry::LongNameLastPiece) != 0)
      break;
  }
  std::sort(slots.begin(), slots.end());
  // Runs of slots that follow each other on the disk within one block are
  // one write; the runs go from the farthest piece to the entry (in a group,
  // the entry's a step after the pieces before it).
  std::size_t runStart = 0;
  const std::uint64_t base = writer.Volume->File.BaseOffset;
  while (runStart < slots.size()) {
    std::size_t runEnd = runStart + 1;
    const std::uint64_t first = SlotOffset(writer, place, slots[runStart]);
    while (runEnd < slots.size()) {
      const std::uint64_t at = SlotOffset(writer, place, slots[runEnd]);
      if (at != first + (runEnd - runStart) * SlotBytes ||
          (base + first) / AtomicWriteBytes != (base + at + SlotBytes - 1) / AtomicWriteBytes) {
        break;
      }
      ++runEnd;
    }
    std::vector<std::uint8_t> bytes((runEnd - runStart) * SlotBytes);
    ReadVolumeBytes(writer.Volume->File, first, bytes.size(), bytes.data());
    for (std::size_t i = 0; i < runEnd - runStart; ++i)
      bytes[i * SlotBytes + DirectoryEntry::Name] = DirectoryEntry::DeletedMark;
    const bool entryAfterPieces = runEnd == slots.size() && runStart > 0;
    WriteStructure(writer, first, bytes.data(), bytes.size(),
                   entryAfterPieces ? WriteStep::Following : WriteStep::Reaching);
    runStart = runEnd;
  }
}

RawEntry EncodeEntry(const FatVolume& volume, const PaddedName& name, std::uint8_t attributes,
                     std::uint32_t firstCluster, std::uint32_t size, DosStamp stamp) {
  RawEntry raw{};
  for (std::size_t i = 0; i < name.size(); ++i)
    raw[DirectoryEntry::Name + i] = static_cast<std::uint8_t>(name[i]);
  if (raw[DirectoryEntry::Name] == DirectoryEntry::DeletedMark)
    raw[DirectoryEntry::Name] = DirectoryEntry::KanjiE5Mark;
  raw[DirectoryEntry::Attributes] = attributes;
  SetEntryCluster(volume, raw, firstCluster);
  Store16(raw.data() + DirectoryEntry::WriteTime, stamp.Time);
  Store16(raw.data() + DirectoryEntry::WriteDate, stamp.Date);
  Store32(raw.data() + DirectoryEntry::FileSize, size);
  return raw;
}

void SetEntryCluster(const FatVolume& volume, RawEntry& raw, std::uint32_t cluster) {
  Store16(raw.data() + DirectoryEntry::FirstClusterLow, cluster & 0xFFFF);
  if (volume.FatBits == 32)
    Store16(raw.data() + DirectoryEntry::FirstClusterHigh, cluster >> 16);
}

std::uint8_t ShortNameChecksum(const std::uint8_t* storedName) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 11; ++i)
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + storedName[i]);
  return sum;
}
