// Volumes for the FAT writer's tests, made by mkfs.fat and filled by mtools,
// and what fsck.fat and mtools say of them once the writer has changed them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/dos_date_time.h"
#include "tests/support/fat_test_images.h"
#include "tests/support/fat_write_pattern.h"
#include "tests/support/stashfix_names.h"

struct WriteTestVolume {
  std::string Name;  // "FAT12", for messages
  int FatBits = 0;
  std::string MkfsOptions;  // what mkfs.fat is given besides -C, the label and the size
  int SizeKb = 0;
};

// A FAT12 1.44 MB diskette, a FAT16 volume of 4 MB with 512-byte clusters
// and a root of 64 entries, and a FAT32 volume of 34 MB with 512-byte
// clusters (FAT32 by its count of clusters).
const std::vector<WriteTestVolume>& WriteTestVolumes();

// Makes the volume at path, labelled WRITER. With a tree, mtools also puts
// on it a few files and directories, one of each with a long name, a
// hidden and a read-only file, and a deleted file.
void MakeWriteTestVolume(const WriteTestVolume& volume, const std::string& path, bool withTree);

// What `fsck.fat -n` says: its exit status and the lines between its
// version line and its summary line.
struct FsckReport {
  int Status = 0;
  std::vector<std::string> Findings;
  std::string Output;
};
FsckReport RunFsck(const std::string& image);

// Every entry mtools sees, by DOS path with short names ("\\DIR\\FILE.TXT"),
// with the bytes of each file as mcopy reads them and the time mcopy -m
// gives the copy (the entry's DOS date and time, read as UTC).
struct MtoolsItem {
  MtoolsEntry Entry;
  bool Directory = false;
  std::string Bytes;
  DosStamp Stamp;
};
std::map<std::string, MtoolsItem> MtoolsTree(const std::string& image);

// The volume label mlabel reads ("" for none), its 11 bytes blank-trimmed.
std::string MtoolsLabel(const std::string& image);

// The exit status of a shell command (its output thrown away).
int RunCommand(const std::string& command);

// A folder in scratch that no file can be made in: without write permission,
// or, for root (whom permission bits do not stop), one of sysfs.
std::string UnwritableFolder(const std::string& scratch);

// Text as bytes.
const std::uint8_t* BytesOf(const std::string& text);

// Writes an image to path, leaving its 4096-byte blocks of zeros as holes:
// the 34 MB FAT32 volume is mostly zeros.
void WriteSparseImage(const std::string& path, const std::string& bytes);

// Creates (or replaces) the file at a DOS path with bytes, and closes it.
void PutDosFile(const std::string& path, const std::string& bytes);
// The whole of a file read through the DOS file services.
std::string GetDosFile(const std::string& path);
