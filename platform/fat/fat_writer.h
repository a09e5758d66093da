// The FAT writer: the writes that change a FAT volume's structures, each
// split and ordered so that a stop at any moment (SIGKILL, a crash, a full
// host disk) leaves at worst lost clusters.
//
// The rules the callers build on:
// - A write of the volume's structures never crosses an AtomicWriteBytes
//   boundary of the image, so each one is on the image whole or not at all.
// - A new chain is written from its end to its start, so that at every
//   moment each entry written points at one already written: until an entry
//   or a link makes it reachable it is a well-formed lost chain.
// - A chain is freed from its start to its end, after nothing reaches it.
// - Every copy of the FAT is written, the copy that is read first, piece by
//   piece; a stop between two copies leaves the later ones one piece behind,
//   which fsck.fat reports as "FATs differ but appear to be intact" and
//   mends from the first.
// - FAT32's FSInfo free count is marked unknown before the first write that
//   can change what is free (a FAT change, or an entry that lets go of its
//   clusters, which fsck.fat then counts as free), and set right, with the
//   next-free hint, by the flush that ends the operation, unless an open
//   file still holds clusters nothing reaches.
// - A FAT12 entry whose two bytes lie on both sides of an AtomicWriteBytes
//   boundary cannot be changed in one write: such clusters are never
//   allocated, and when a chain written by another system holds one, its
//   entry is written in the order whose in-between value does least harm.
// - A write that fails on the host, or a damaged structure found while
//   writing, stops all writing to the volume: every later write throws the
//   same DosError, and nothing more is written.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/fat/fat_volume.h"

struct FatWriter {
  FatVolume* Volume = nullptr;
  std::vector<std::uint64_t> FatCopies;     // offsets of the copies written, the one read first
  std::uint64_t FsInfoOffset = 0;           // of the FSInfo sector; 0 when there is none
  std::uint64_t BootLabelOffset = 0;        // of the boot sector's label field; 0 when none
  std::uint64_t BackupBootLabelOffset = 0;  // the same in FAT32's backup boot sector
  bool FreeCountKnown = false;
  std::uint32_t FreeCount = 0;      // clusters that can be allocated
  std::uint32_t LastAllocated = 0;  // the search for a free cluster starts after it
  bool FatChanged = false;          // since the last flush
  bool FsInfoMarkedUnknown = false;
  // Clusters taken for open files and reached from nothing until they are
  // closed. fsck.fat counts them as free, so while there are any, FSInfo's
  // count stays unknown.
  std::uint64_t UnreachableClusters = 0;
  int StoppedError = 0;  // the DosError that stopped all writing, or 0
  std::string StoppedMessage;
};

// Reads what writing needs beyond the layout (the FSInfo sector, the boot
// sector's label fields, the FAT copies) for a volume OpenFatVolume has opened.
void OpenFatWriter(FatWriter& writer, FatVolume& volume);

// Throws DosError 70 when the volume was opened read-only, or the error that
// stopped writing.
void CheckWriting(const FatWriter& writer);
// Stops all writing and throws DosError 57 whose Message says what is damaged.
[[noreturn]] void RaiseDamaged(FatWriter& writer, const std::string& what);

// Marks FSInfo's free count unknown (once until the next flush): called
// before the first write of an operation that frees or takes clusters.
void BeginFreeCountChange(FatWriter& writer);

// Writes bytes of the volume's structures at offset (within the volume),
// split at AtomicWriteBytes boundaries of the image, the pieces in order.
void WriteStructure(FatWriter& writer, std::uint64_t offset, const std::uint8_t* bytes,
                    std::size_t length);
// Writes file data or a new cluster's contents at offset in one host write.
void WriteData(FatWriter& writer, std::uint64_t offset, const std::uint8_t* bytes,
               std::size_t length);

// The chain from first, checked: every cluster a data cluster, none twice,
// at most maxClusters long, ending with an end-of-chain mark. Anything else
// is a damaged volume (RaiseDamaged).
std::vector<std::uint32_t> ReadChain(FatWriter& writer, std::uint32_t first,
                                     std::uint64_t maxClusters);

// Free clusters to allocate, as DOS finds them: the first free ones after
// the last allocated, going round to cluster 2. Nothing is written. Throws
// DosError 61 when fewer than count are free, unless partial is true, when
// it returns as many as there are.
std::vector<std::uint32_t> FindFreeClusters(FatWriter& writer, std::uint32_t count,
                                            bool partial = false);

// FAT entry changes, written in the order given (entries close together in
// one write). Each prefix of the list must leave the volume sound.
using FatChange = std::pair<std::uint32_t, std::uint32_t>;  // cluster, new entry
void WriteFatChanges(FatWriter& writer, const std::vector<FatChange>& changes);
// Writes chain (found free, its data already written) as a chain of its own
// ending with an end-of-chain mark, from the end to the start; then, when
// predecessor is not 0, makes predecessor (the end of a chain nothing
// reaches yet) point to its start.
void WriteNewChain(FatWriter& writer, const std::vector<std::uint32_t>& chain,
                   std::uint32_t predecessor = 0);
// Frees the clusters of chain (which nothing reaches any more), first to last.
void FreeChain(FatWriter& writer, const std::vector<std::uint32_t>& chain);

// Clusters that can be allocated, counted once and then kept.
std::uint32_t FreeClusterCount(FatWriter& writer);
std::uint32_t AllocatableClusterCount(FatWriter& writer);

// Writes the label field of the boot sector (and of FAT32's backup boot
// sector) when the volume has one.
void WriteBootLabel(FatWriter& writer, const PaddedName& label);

// Ends an operation: FSInfo's free count and next-free hint set right when
// the FAT changed and no clusters are unreachable, then everything flushed
// to the disk (fdatasync).
void FlushFatWriter(FatWriter& writer);

// True when cluster's FAT12 entry lies across an AtomicWriteBytes boundary
// in some copy of the FAT.
bool FatEntryCrossesBlock(const FatWriter& writer, std::uint32_t cluster);
