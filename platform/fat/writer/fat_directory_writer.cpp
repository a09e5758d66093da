#include "platform/fat/writer/fat_directory_writer.h"

#include <algorithm>
#include <optional>

#include "platform/core/dos_error.h"
#include "platform/fat/fat_layout.h"

namespace stashfix::fat {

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

// A run of slots for a long name is first looked for in one block, the
// directory grown by two clusters at most for it; then anywhere, grown by a
// few clusters more at most: a run is at most 21 slots, which a cluster of
// 512 bytes does not hold.
constexpr int GrowthsForOneBlock = 2;
constexpr int MaxLongRunGrowths = 3;

// Adds a cluster to the directory, zeroed before it joins the chain (linked
// in the Reaching step): every slot of it reads as the end of the
// directory. Returns its first slot.
// Throws DosError 67 for the fixed root or a directory at DOS's largest
// size, 61 when no cluster is free.
std::uint32_t GrowDirectory(FatWriter& writer, FatDirectoryPlace& place) {
  FatVolume& volume = *writer.Volume;
  const std::uint32_t step = SlotsPerCluster(volume);
  if (place.Clusters.empty())
    throw DosError{TooManyFilesError, "", "the root directory is full"};
  if (std::uint64_t{place.SlotCount + step} * SlotBytes > MaxDirectoryBytes)
    throw DosError{TooManyFilesError, "", "the directory holds as many entries as DOS allows"};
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

// The first byte of every slot of the directory.
std::vector<std::uint8_t> FirstBytes(FatWriter& writer, const FatDirectoryPlace& place) {
  const std::uint32_t step =
      place.Clusters.empty() ? place.SlotCount : SlotsPerCluster(*writer.Volume);
  std::vector<std::uint8_t> marks(place.SlotCount);
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t first = 0; first < place.SlotCount; first += step) {
    ReadSlots(writer, place, first, step, bytes);
    for (std::uint32_t i = 0; i < step; ++i)
      marks[first + i] = bytes[std::size_t{i} * SlotBytes];
  }
  return marks;
}

// The slot of the end mark, or the count of slots when there is none.
std::uint32_t EndMarkOf(const std::vector<std::uint8_t>& marks) {
  for (std::uint32_t slot = 0; slot < marks.size(); ++slot) {
    if (marks[slot] == DirectoryEntry::EndMark)
      return slot;
  }
  return static_cast<std::uint32_t>(marks.size());
}

// The first run of count free slots: deleted ones (but those taken for
// entries being made), or slots at and after the end mark. One that starts
// after the end mark has the slots between
// deleted first, so its own first slot must read as an end mark. With
// oneBlock the slots must follow each other on the disk within one
// AtomicWriteBytes block; without, the slots of it past the end mark must
// read as end marks, so that each write of a piece leaves the directory
// ending after it.
std::optional<std::uint32_t> FirstFreeRun(FatWriter& writer, const FatDirectoryPlace& place,
                                          const std::vector<std::uint8_t>& marks,
                                          std::uint32_t endMark, std::uint32_t count, bool oneBlock,
                                          const std::set<std::uint32_t>& taken) {
  const std::uint64_t base = writer.Volume->File.BaseOffset;
  const auto freeAt = [&](std::uint32_t slot) {
    return taken.count(slot) == 0 &&
           (slot >= endMark || marks[slot] == DirectoryEntry::DeletedMark);
  };
  for (std::uint32_t first = 0; first + count <= marks.size(); ++first) {
    if (first > endMark && marks[first] != DirectoryEntry::EndMark)
      continue;
    bool fits = true;
    const std::uint64_t start = SlotOffset(writer, place, first);
    for (std::uint32_t i = 0; i < count && fits; ++i) {
      const std::uint32_t slot = first + i;
      fits = freeAt(slot);
      if (fits && oneBlock) {
        const std::uint64_t at = SlotOffset(writer, place, slot);
        fits = at == start + std::uint64_t{i} * SlotBytes &&
               (base + start) / AtomicWriteBytes == (base + at + SlotBytes - 1) / AtomicWriteBytes;
      }
      if (fits && !oneBlock && slot >= endMark)
        fits = marks[slot] == DirectoryEntry::EndMark;
    }
    if (fits)
      return first;
  }
  return std::nullopt;
}

// Makes the run of count slots from first ready to be written: the slot
// after it an end mark when the run reaches the end mark, then the slots
// between the end mark and the run deleted, from the farthest, so that at
// every moment the directory ends at an end mark. In a group all of these
// are past the directory's end (the Unreached step) but the end mark's own
// slot, which goes with the entries (Reaching): the run's first slot reads
// as an end mark until the run is written.
void PrepareRun(FatWriter& writer, const FatDirectoryPlace& place,
                const std::vector<std::uint8_t>& marks, std::uint32_t endMark, std::uint32_t first,
                std::uint32_t count) {
  const std::uint32_t last = first + count - 1;
  if (last >= endMark && last + 1 < marks.size() && marks[last + 1] != DirectoryEntry::EndMark) {
    const std::uint8_t end = DirectoryEntry::EndMark;
    WriteStructure(writer, SlotOffset(writer, place, last + 1), &end, 1, WriteStep::Unreached);
  }
  for (std::uint32_t slot = first; slot > endMark; --slot) {
    const std::uint8_t deleted = DirectoryEntry::DeletedMark;
    WriteStructure(writer, SlotOffset(writer, place, slot - 1), &deleted, 1,
                   slot - 1 == endMark ? WriteStep::Reaching : WriteStep::Unreached);
  }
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
  return GrowDirectory(writer, place);
}

std::uint32_t FindFreeRun(FatWriter& writer, FatDirectoryPlace& place, std::uint32_t count,
                          const std::set<std::uint32_t>& taken) {
  CheckWriting(writer);
  if (count <= 1)
    return FindFreeSlot(writer, place, taken);
  for (int growths = 0;; ++growths) {
    const std::vector<std::uint8_t> marks = FirstBytes(writer, place);
    const std::uint32_t endMark = EndMarkOf(marks);
    std::optional<std::uint32_t> first =
        FirstFreeRun(writer, place, marks, endMark, count, true, taken);
    if (!first && (growths >= GrowthsForOneBlock || place.Clusters.empty()))
      first = FirstFreeRun(writer, place, marks, endMark, count, false, taken);
    if (first) {
      PrepareRun(writer, place, marks, endMark, *first, count);
      return *first;
    }
    if (growths >= GrowthsForOneBlock + MaxLongRunGrowths || place.Clusters.empty())
      throw DosError{TooManyFilesError, "", "the directory has no room for the long name"};
    GrowDirectory(writer, place);
  }
}

void WriteSlots(FatWriter& writer, const FatDirectoryPlace& place, std::uint32_t first,
                const std::vector<RawEntry>& entries) {
  // Runs of slots that follow each other on the disk within one block are
  // one write, in the order of the slots: the 8.3 entry, the last, is
  // written last; in a group, when it is not in the pieces' one write, a
  // step after them.
  const std::uint64_t base = writer.Volume->File.BaseOffset;
  std::size_t runStart = 0;
  while (runStart < entries.size()) {
    const std::uint64_t at =
        SlotOffset(writer, place, first + static_cast<std::uint32_t>(runStart));
    std::size_t runEnd = runStart + 1;
    while (runEnd < entries.size()) {
      const std::uint64_t next =
          SlotOffset(writer, place, first + static_cast<std::uint32_t>(runEnd));
      if (next != at + (runEnd - runStart) * SlotBytes ||
          (base + at) / AtomicWriteBytes != (base + next + SlotBytes - 1) / AtomicWriteBytes) {
        break;
      }
      ++runEnd;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve((runEnd - runStart) * SlotBytes);
    for (std::size_t i = runStart; i < runEnd; ++i)
      bytes.insert(bytes.end(), entries[i].begin(), entries[i].end());
    const bool entryAfterPieces = runEnd == entries.size() && runStart > 0;
    WriteStructure(writer, at, bytes.data(), bytes.size(),
                   entryAfterPieces ? WriteStep::Following : WriteStep::Reaching);
    runStart = runEnd;
  }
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

}  // namespace stashfix::fat
