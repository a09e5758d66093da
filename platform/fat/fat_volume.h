// A FAT12, FAT16 or FAT32 volume read directly: the boot sector checked
// field by field, cluster chains followed with every number range-checked.
// A volume that may be written keeps each directory it has read whole, with
// an index by name, and blocks of its FAT as on the disk; the FAT writer
// (fat_writer.h) changes the volume and keeps what is kept here right. A
// volume opened read-only keeps less, so that a large one costs little
// memory: its FAT read from the disk once, a large one kept two bits a
// cluster, and of its directories what kept_listings.h says.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/dos_names.h"
#include "platform/core/drive_directory.h"
#include "platform/core/namespaces.h"
#include "platform/fat/kept_listings.h"
#include "platform/fat/volume_file.h"

namespace stashfix::fat {

struct FatVolume {
  VolumeFile File;
  int FatBits = 0;  // 12, 16 or 32, by the count of clusters
  std::uint32_t BytesPerSector = 0;
  std::uint32_t SectorsPerCluster = 0;
  std::uint32_t ClusterBytes = 0;
  std::uint32_t ClusterCount = 0;    // data clusters, numbered 2 to ClusterCount + 1
  std::uint32_t RootEntryCount = 0;  // entries of the fixed root (FAT12/16), 0 on FAT32
  std::uint32_t RootCluster = 0;     // first cluster of the root (FAT32), 0 otherwise
  std::uint64_t FatAreaOffset = 0;   // byte offsets within the volume: of the first FAT copy,
  std::uint64_t FatOffset = 0;       // of the copy that is read (the first, or FAT32's active one)
  std::uint64_t FatBytes = 0;        // of one FAT
  std::uint32_t FatCount = 0;        // copies of the FAT
  bool SingleActiveFat = false;      // FAT32 keeping only the copy at FatOffset up to date
  std::uint64_t RootOffset = 0;
  std::uint64_t DataOffset = 0;
  std::map<std::uint32_t, DriveDirectory> Directories;  // by first cluster; 0 is the fixed root
  // Blocks of the FAT that is read, as on the disk, direct-mapped by block
  // number: a directory's chain is looked up once, and the chains of
  // neighbouring directories mostly lie in the same block. The writer
  // changes a kept block as it writes the FAT.
  struct FatBlock {
    std::uint64_t Offset = UINT64_MAX;  // of the block within the FAT; UINT64_MAX when empty
    std::vector<std::uint8_t> Bytes;
  };
  std::array<FatBlock, 16> FatCache;

  // A read-only volume's FAT, when FatCache cannot hold it whole, instead of
  // FatCache: each data cluster's entry as two bits (free, the next cluster
  // in number, the end of a chain, or another value, which Others holds
  // whole), read in pieces of CompactFatPieceBytes of the FAT, each once, as
  // first needed.
  struct CompactFat {
    bool InUse = false;
    std::uint32_t PieceClusters = 0;      // entries a piece holds
    std::vector<std::uint8_t> Codes;      // four clusters a byte
    std::vector<std::uint8_t> PieceRead;  // by piece: 1 once read
    // By piece: the clusters whose entries are other values, in order, with them.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> Others;
  };
  CompactFat Compact;
  // A read-only volume's directories instead of Directories.
  bool KeepsListingsCompactly = false;
  KeptListings Kept;

  // The bytes of the directory cluster being read, kept for the next one.
  std::vector<std::uint8_t> DirectoryBytes;
  // How much of a directory cluster is read first: most directories end (in
  // their end mark) early in their first cluster, and the rest of it is read
  // only when they do not. Once more than a quarter of the clusters read
  // needed the rest, whole clusters are read.
  std::uint32_t FirstReadBytes = 0;
  std::uint32_t ClustersRead = 0;
  std::uint32_t ClustersReadTwice = 0;
  // Once a read-only volume is found cold, the host is asked to fetch ahead
  // the FAT (once) and the first cluster of every subdirectory of each
  // directory read, so that the walk finds them on its way.
  bool FatFetchedAhead = false;
};

// The bytes of the FAT a read-only volume reads at a time.
constexpr std::size_t CompactFatPieceBytes = 256 * 1024;

// Test hook: a read-only volume opened from now on keeps a FAT of up to this
// many bytes as on the disk (FatCache holds 1 MiB, the most it may be, and
// the default), a larger one two bits a cluster; 0 keeps every FAT so.
void SetFatKeptWholeLimit(std::uint64_t bytes);

// Reads and checks the boot sector at the volume's start and fills the
// layout fields; a volume whose file is not writable keeps its FAT and its
// directories the compact way, and reads a FAT that FatCache holds whole
// here, block by block in order. Throws DosError 57 whose Message names the
// bad field.
void OpenFatVolume(FatVolume& volume);

// The key of the root directory for ReadDirectory.
std::uint32_t RootDirectoryKey(const FatVolume& volume);

// The directory whose first cluster is key (0 = the fixed root of FAT12/16),
// read on first use and kept (on a read-only volume as KeptListings keeps
// it: the listing stays at its address while Kept.Generation stays the
// same). Throws DosError 57 for a damaged chain or cluster number, 71 when
// the device fails.
const DriveDirectory& ReadDirectory(FatVolume& volume, std::uint32_t key);
// A read-only volume: what is kept of the directory at key, read first when
// it has not been (DosError as ReadDirectory).
const KeptDirectory& ReadKeptDirectory(FatVolume& volume, std::uint32_t key);

// The largest directory DOS can hold: 65536 entries of 32 bytes.
constexpr std::uint64_t MaxDirectoryBytes = 65536 * 32;

// The FAT entry of cluster (2 to ClusterCount + 1) in the FAT that is read:
// the next cluster of its chain, 0 when free, or an end-of-chain or
// bad-cluster mark.
std::uint32_t ReadFatEntry(FatVolume& volume, std::uint32_t cluster);
// Bytes of the FAT that is read, through the kept blocks; offset counted
// from the FAT's start. Throws DosError 57 past the FAT's end.
void ReadFatBytes(FatVolume& volume, std::uint64_t offset, std::size_t length, std::uint8_t* out);
// True for the numbers of data clusters, 2 to ClusterCount + 1.
bool IsDataCluster(const FatVolume& volume, std::uint32_t cluster);
// True when a FAT entry ends a chain.
bool IsEndOfChain(const FatVolume& volume, std::uint32_t entry);
// The end-of-chain mark this volume's FAT entries are written with.
std::uint32_t EndOfChainMark(const FatVolume& volume);
// The byte offset of a data cluster within the volume.
std::uint64_t ClusterOffset(const FatVolume& volume, std::uint32_t cluster);
// Changes the kept blocks of the FAT that is read after the writer has put
// length bytes at offset (counted from the FAT's start) on the disk.
void NoteFatBytesWritten(FatVolume& volume, std::uint64_t offset, const std::uint8_t* bytes,
                         std::size_t length);

// Decodes the 32 bytes of the directory entry at slot into entry. False for
// what a listing leaves out: the end mark, deleted and long-name entries,
// "." and "..".
bool DecodeDirectoryEntry(const FatVolume& volume, const std::uint8_t* raw, std::uint32_t slot,
                          DriveEntry& entry);

// True when sector (512 bytes) is the boot sector of a FAT volume: its
// signature and its parameter block check out.
bool IsFatBootSector(const std::uint8_t* sector);

}  // namespace stashfix::fat
