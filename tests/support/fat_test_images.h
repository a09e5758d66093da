// The fixture images of the drive tests and what mtools says they hold.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct FatTestImage {
  std::string Fixture;       // FixtureImage name
  int Partition = 0;         // as MapDrive takes it
  std::uint64_t Offset = 0;  // byte offset of the volume, for mtools' IMAGE@@OFFSET
  std::string Label;         // the volume label as find-first returns it
};

// FAT12 floppy, FAT16, FAT32, and the FAT16 partition of a partitioned disk
// image reached both as the first FAT partition and by its number.
const std::vector<FatTestImage>& FatTestImages();

// An entry as mdir and mattrib report it.
struct MtoolsEntry {
  std::string ShortName;  // "NAME.EXT" or "NAME", as DOS returns it
  std::uint8_t Attributes = 0;
  std::string LongName;    // "" when it has none
  std::string MtoolsPath;  // "::/Long Name Folder/x.txt": how mtools names it
  std::uint32_t Size = 0;  // of a file
  std::string Date;        // "2026-12-22", as mdir shows it
  std::string Time;        // "8:32", hours and minutes
};

// Every directory of the image ("C:\" and "C:\UTIL\NORMAL" and so on, short
// names) with its entries in disk order, from `mdir -/ -a` and `mattrib -/`.
std::map<std::string, std::vector<MtoolsEntry>> MtoolsListing(const FatTestImage& image);
// The same for an mtools image name (IMAGE, or IMAGE@@OFFSET).
std::map<std::string, std::vector<MtoolsEntry>> MtoolsListingOf(const std::string& mtoolsImage);

// Runs a shell command and returns what it wrote on standard output; fails
// the test when it exits non-zero.
std::string CommandOutput(const std::string& command);
