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
//
// Outside a group commit each write goes to the image as it is made, in the
// order above, and the flush that ends each DOS operation puts it on the
// disk: a stop of the process (whose writes the host's page cache keeps in
// the order made) leaves a prefix of them. A group commit (BeginWriteGroup)
// orders the writes against a crash of the host too, which may keep any of
// the writes made since the last flush and lose the others, each block whole
// or not at all, with a few flushes (barriers) for many operations:
// - Each write belongs to a step (WriteStep): data and chains nothing reaches
//   yet; then the directory entries and links that make them reachable; then
//   what must follow those (the size of a file appended to, after the link
//   to its new clusters; the cut of a chain, after the size that no longer
//   needs its end). The writes are held in memory (HoldVolumeBytes), where
//   the volume's reads see them, and a commit writes each step out in turn,
//   each followed by a flush: no write of a step reaches the disk before the
//   steps before it are there, so a barrier comes before every entry that
//   makes its data reachable. A commit may come between any two writer
//   calls: every prefix of the held steps leaves the volume sound.
// - A byte held by a later step takes a later write in that step, so that a
//   step never carries what a later one wrote before it (a FAT piece around a
//   link held for the next step carries the link there, not earlier).
// - Clusters that a written entry or link lets go of are freed only after
//   the commit has put that entry on the disk (FreeChainLetGo): until then
//   they are not free to be allocated, so that a crash never finds the old
//   entry reaching clusters that hold new data; the volume's free space
//   counts them all the same, and an allocation that needs them commits
//   first.
// - FSInfo's free count is marked unknown and flushed before the group's
//   first FAT change is held, stays unknown while the group is open, and is
//   set right by EndWriteGroup after the last commit's flush.
// - A FAT12 entry written in two halves holds its second half a step after
//   its first.
// - After CommitWriteGroup every operation of the group so far is on the
//   disk; a stop before it loses the operations since the last commit, whole
//   (a file stays as it was before it was opened), and at worst leaves lost
//   clusters.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/dos_error.h"
#include "platform/core/namespaces.h"
#include "platform/fat/fat_volume.h"

namespace stashfix::fat {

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
  DosErrorKind StoppedKind = DosErrorKind::Reason;
  // FAT12 clusters whose entries cross an AtomicWriteBytes boundary in some
  // copy of the FAT, which are never allocated.
  std::vector<std::uint32_t> CrossingClusters;
  // A group commit is open: writes are held until it commits.
  bool Grouped = false;
  // Chains let go of by writes the group holds, freed once they are on the
  // disk; and how many of their clusters can then be allocated.
  std::vector<std::vector<std::uint32_t>> HeldFrees;
  std::uint32_t HeldFreeClusters = 0;
};

// The step of a group commit a write belongs to: each is on the disk before
// any write of a later one is written (see above). Outside a group a write
// goes to the image at once, whatever its step.
enum class WriteStep : int {
  Unreached = 0,  // data, chains nothing reaches, end marks past a directory's end
  Reaching = 1,   // directory entries, and links from a reachable chain to a new one
  Following = 2,  // what must follow a Reaching write: a size after a link, a cut after a size
};

// A group holds at most about this many bytes of writes: an operation that
// ends with more held, or a file written past it, commits the group.
constexpr std::uint64_t GroupHeldBytesLimit = 32 * 1024 * 1024;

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
// split at AtomicWriteBytes boundaries of the image, the pieces in order;
// in a group, held for step.
void WriteStructure(FatWriter& writer, std::uint64_t offset, const std::uint8_t* bytes,
                    std::size_t length, WriteStep step);
// Writes file data or a new cluster's contents at offset in one host write;
// in a group, held for the Unreached step.
void WriteData(FatWriter& writer, std::uint64_t offset, const std::uint8_t* bytes,
               std::size_t length);

// The chain from first, checked: every cluster a data cluster, none twice,
// at most maxClusters long, ending with an end-of-chain mark. Anything else
// is a damaged volume (RaiseDamaged).
std::vector<std::uint32_t> ReadChain(FatWriter& writer, std::uint32_t first,
                                     std::uint64_t maxClusters);

// Free clusters to allocate, as DOS finds them: the first free ones after
// the last allocated, going round to cluster 2. Nothing is written (but a
// group that holds frees commits when too few are free without them).
// Throws DosError 61 when fewer than count are free, unless partial is true,
// when it returns as many as there are.
std::vector<std::uint32_t> FindFreeClusters(FatWriter& writer, std::uint32_t count,
                                            bool partial = false);

// FAT entry changes, written in the order given (entries close together in
// one write); in a group, held for step. Each prefix of the list must leave
// the volume sound.
using FatChange = std::pair<std::uint32_t, std::uint32_t>;  // cluster, new entry
void WriteFatChanges(FatWriter& writer, const std::vector<FatChange>& changes,
                     WriteStep step = WriteStep::Unreached);
// Writes chain (found free, its data already written) as a chain of its own
// ending with an end-of-chain mark, from the end to the start; then, when
// predecessor is not 0, makes predecessor (the end of a chain nothing
// reaches yet) point to its start.
void WriteNewChain(FatWriter& writer, const std::vector<std::uint32_t>& chain,
                   std::uint32_t predecessor = 0);
// Frees the clusters of chain, first to last: a chain that nothing on the
// disk has reached (clusters taken for a file and given up), at once.
void FreeChain(FatWriter& writer, const std::vector<std::uint32_t>& chain);
// Frees the clusters of a chain that a write made before let go of (an entry
// that reaches other clusters now, or none): at once outside a group, in a
// group once the commit has put that write on the disk.
void FreeChainLetGo(FatWriter& writer, const std::vector<std::uint32_t>& chain);

// Clusters that can be allocated, counted once and then kept; the count for
// a drive's free space also holds the clusters a group frees at its commit.
std::uint32_t FreeClusterCount(FatWriter& writer);
std::uint32_t AllocatableClusterCount(FatWriter& writer);
std::uint32_t FreeSpaceClusterCount(FatWriter& writer);

// Writes the label field of the boot sector (and of FAT32's backup boot
// sector) when the volume has one.
void WriteBootLabel(FatWriter& writer, const PaddedName& label);

// Ends an operation: FSInfo's free count and next-free hint set right when
// the FAT changed and no clusters are unreachable, then everything flushed
// to the disk (fdatasync). In a group nothing is flushed, but a group that
// holds more than GroupHeldBytesLimit commits.
void FlushFatWriter(FatWriter& writer);

// Opens a group commit: from now on writes are held by step (see above).
void BeginWriteGroup(FatWriter& writer);
// Writes the held steps out in order, each followed by a flush, then frees
// what they let go of, flushed too: afterwards every operation of the group
// so far is on the disk. Nothing when no group is open or nothing is held.
void CommitWriteGroup(FatWriter& writer);
// Commits and closes the group: FSInfo set right and flushed, and from now
// on each write goes to the image as it is made again.
void EndWriteGroup(FatWriter& writer);

// True when cluster's FAT12 entry lies across an AtomicWriteBytes boundary
// in some copy of the FAT.
bool FatEntryCrossesBlock(const FatWriter& writer, std::uint32_t cluster);

}  // namespace stashfix::fat
