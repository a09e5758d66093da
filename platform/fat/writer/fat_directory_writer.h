// Writing a FAT volume's directories: where each 32-byte slot lies, a free
// slot found (or the directory grown by a zeroed cluster), an entry written
// in one write, an entry and its long-name pieces marked deleted.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/core/dos_date_time.h"
#include "platform/core/namespaces.h"
#include "platform/fat/writer/fat_writer.h"

namespace stashfix::fat {

using RawEntry = std::array<std::uint8_t, 32>;

// Where a directory's slots lie: the fixed root of FAT12/16 (no clusters),
// or the clusters of its chain.
struct FatDirectoryPlace {
  std::uint32_t Key = 0;
  std::vector<std::uint32_t> Clusters;
  std::uint32_t SlotCount = 0;
};

// The place of the directory at key, its chain checked (RaiseDamaged).
FatDirectoryPlace LocateDirectory(FatWriter& writer, std::uint32_t key);
// The byte offset of slot within the volume.
std::uint64_t SlotOffset(const FatWriter& writer, const FatDirectoryPlace& place,
                         std::uint32_t slot);

RawEntry ReadSlot(FatWriter& writer, const FatDirectoryPlace& place, std::uint32_t slot);
// Writes the 32 bytes of slot in one write (in a group, held for step).
void WriteSlot(FatWriter& writer, const FatDirectoryPlace& place, std::uint32_t slot,
               const RawEntry& raw, WriteStep step = WriteStep::Reaching);

// The first free slot (deleted, or the end mark) of the directory, other
// than the slots taken (that read as deleted but are kept for entries being
// made); when it has none, the directory grows by a zeroed cluster first,
// linked to its chain in the Reaching step. Throws DosError 67 for a full
// fixed root or a directory at DOS's largest size, 61 when no cluster is
// free to grow it.
std::uint32_t FindFreeSlot(FatWriter& writer, FatDirectoryPlace& place,
                           const std::set<std::uint32_t>& taken = {});

// The first slot of count free slots in a row, for a long name's pieces and
// its 8.3 entry: where possible slots that follow each other on the disk
// within one AtomicWriteBytes block, so that one write makes them all
// entries at once (the directory grows by up to two zeroed clusters for
// such a run); else the first run anywhere, whose slots past the end mark
// read as end marks. Deleted slots in taken (kept for entries being made)
// are not free. Before it returns, the slot after a run that reaches the end
// mark is made the end mark, and slots between the end mark and the run are
// marked deleted. Throws as FindFreeSlot does, and 67 when the
// directory cannot take the run.
std::uint32_t FindFreeRun(FatWriter& writer, FatDirectoryPlace& place, std::uint32_t count,
                          const std::set<std::uint32_t>& taken = {});
// Writes entries into the slots from first on: the slots of one block that
// follow each other in one write, in the order of the slots, so that the
// last entry (the 8.3 entry after its pieces) is never written before the
// others (in a group, the Reaching step, the entry in the Following step
// when it is not in the pieces' one write). A stop between two writes
// leaves long-name pieces without their entry, which every reader passes
// over and fsck.fat deletes.
void WriteSlots(FatWriter& writer, const FatDirectoryPlace& place, std::uint32_t first,
                const std::vector<RawEntry>& entries);

// Marks the entry at slot deleted (0xE5), with the long-name pieces before it
// that belong to it: pieces first, from the farthest, the entry last, those
// that lie in one block in one write.
void MarkEntryDeleted(FatWriter& writer, const FatDirectoryPlace& place, std::uint32_t slot);

// A new entry's 32 bytes: the name as stored (a leading 0xE5 as 0x05), the
// attribute byte, first cluster, size and the date and time of writing; the
// bytes DOS leaves reserved are zero.
RawEntry EncodeEntry(const FatVolume& volume, const PaddedName& name, std::uint8_t attributes,
                     std::uint32_t firstCluster, std::uint32_t size, DosStamp stamp);
// Sets an entry's first cluster (both halves on FAT32).
void SetEntryCluster(const FatVolume& volume, RawEntry& raw, std::uint32_t cluster);

// The checksum of an 8.3 name as stored, which its long-name pieces carry.
std::uint8_t ShortNameChecksum(const std::uint8_t* storedName);

}  // namespace stashfix::fat
