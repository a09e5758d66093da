// Where things are in a FAT volume image, worked out from its boot sector by
// the tests themselves, independently of the code under test: for damaging
// volumes byte by byte and for looking at what the writer wrote.
#pragma once

#include <cstdint>
#include <string>

std::uint32_t Get16(const std::string& bytes, std::size_t at);
std::uint32_t Get32(const std::string& bytes, std::size_t at);
void Put16(std::string& bytes, std::size_t at, std::uint32_t value);
void Put32(std::string& bytes, std::size_t at, std::uint32_t value);

struct Layout {
  int FatBits = 0;
  std::size_t FatOffset = 0, FatBytes = 0, RootOffset = 0, DataOffset = 0, ClusterBytes = 0;
  std::uint32_t RootCluster = 0;  // FAT32; 0 for the fixed root
  std::uint32_t ClusterCount = 0;
};

// The layout of the volume that starts at offset of bytes.
Layout LayoutOf(const std::string& bytes, std::size_t offset = 0);

std::size_t ClusterOffset(const Layout& layout, std::uint32_t cluster);
// True for a FAT entry that ends a chain (or any that is no cluster number).
bool EndsChain(const Layout& layout, std::uint32_t entry);
std::uint32_t FatEntryOf(const std::string& bytes, const Layout& layout, std::uint32_t cluster);
void SetFatEntry(std::string& bytes, const Layout& layout, std::uint32_t cluster,
                 std::uint32_t value);

// The offset of the entry named name11 (blank-padded 8 + 3) in the directory
// whose first cluster is directory (0 or the FAT32 root cluster for the
// root), following its chain; 0 (and a test failure) when there is none.
std::size_t EntryOffset(const std::string& bytes, const Layout& layout, std::uint32_t directory,
                        const char* name11);
std::uint32_t FirstCluster(const std::string& bytes, const Layout& layout, std::size_t entry);
void SetFirstCluster(std::string& bytes, std::size_t entry, std::uint32_t cluster);
