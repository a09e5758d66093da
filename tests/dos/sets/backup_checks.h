// What the BACKUP tests read back, independently of the code that writes:
// a CONTROL.nnn taken apart at the offsets of the format's layout tables,
// the files of a diskette image copied out by mcopy, the set on a box's
// images, and where a source image changed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// The byte, 16-bit and 32-bit little-endian numbers at an offset of bytes.
unsigned Byte(const std::string& bytes, std::size_t at);
unsigned Word(const std::string& bytes, std::size_t at);
unsigned Long(const std::string& bytes, std::size_t at);

// A file record as the table lays it out.
struct ControlRecord {
  std::size_t At = 0;  // its offset in CONTROL.nnn
  unsigned Length = 0;
  std::string Name;
  unsigned Flags = 0;
  unsigned FileSize = 0;
  unsigned Part = 0;
  unsigned Offset = 0;
  unsigned PartLength = 0;
  unsigned Attributes = 0;
  unsigned Time = 0;
  unsigned Date = 0;
};

struct ControlBlock {
  std::size_t At = 0;
  unsigned Length = 0;
  std::string Path;
  unsigned FileCount = 0;
  unsigned Next = 0;
  std::vector<ControlRecord> Records;
};

struct ControlFile {
  bool Read = false;  // false when the header or a link is not as the tables say
  std::string Problem;
  unsigned HeaderLength = 0;
  std::string Signature;
  unsigned Sequence = 0;
  bool ReservedZero = false;
  unsigned LastMark = 0;
  std::vector<ControlBlock> Blocks;  // in the order of their links
};

// Takes CONTROL.nnn apart: the header at 0, the first block at 0x8B, each
// next as its link says, each block's records after it.
ControlFile ParseControl(const std::string& bytes);

// The bytes of a file in the root of a diskette image, by mcopy ("" and a
// failure when it cannot be copied).
std::string DisketteFile(const std::string& image, const std::string& name);
// The attribute byte of a file in the root of an image, by mattrib.
unsigned DisketteAttributes(const std::string& image, const std::string& name);

// One diskette of a set on a box's image.
struct SetDisketteImage {
  std::string Image;
  int Sequence = 0;
  ControlFile Control;
  std::string Data;  // BACKUP.nnn
};
// The diskettes of box folder that hold CONTROL.nnn, in the box's order.
std::vector<SetDisketteImage> SetDiskettesOf(const std::string& folder);

// A file's parts joined, diskette after diskette: its name with its path
// ("UTIL\NEW\D.BIN") to its bytes.
std::map<std::string, std::string> FilesOfSet(const std::vector<SetDisketteImage>& diskettes);

// The files of the set that are whole as its records say: parts 1, 2, ...
// diskette after diskette, each marked backed up, the last one alone marked
// last, their lengths adding up to the file's size. A file whose records
// say anything else is left out.
std::map<std::string, std::string> WholeFilesOfSet(const std::vector<SetDisketteImage>& diskettes);

// Where two images' bytes differ.
std::vector<std::size_t> ChangedOffsets(const std::string& before, const std::string& after);
// Where the directory entry of a file ("UTIL\\NEW\\D.BIN") stands in the bytes of
// a FAT12 or FAT16 image: in the root region its boot sector gives, or in
// the clusters mshowfat gives for its directory; npos, and a failure, when
// its directory holds not exactly one entry of that name.
std::size_t FileEntryAt(const std::string& image, const std::string& bytes,
                        const std::string& path);
// The blank-padded 8 + 3 name of "A.TXT".
std::string PaddedNameOf(const std::string& name);

// Checks that after differs from before (the bytes of image) only in the
// attribute bytes of the files named by their paths, each of which lost its
// archive bit and nothing else.
::testing::AssertionResult OnlyArchiveBitsCleared(const std::string& image,
                                                  const std::string& before,
                                                  const std::string& after,
                                                  const std::vector<std::string>& paths);

// The same for entries already found, by path: every changed byte is the
// attribute byte of one of them and lost only its archive bit; cleared
// gets the paths of those that changed.
::testing::AssertionResult ArchiveBitsClearedAmong(
    const std::string& before, const std::string& after,
    const std::map<std::string, std::size_t>& entries, std::set<std::string>& cleared);
