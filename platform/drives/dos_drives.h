// DOS drives A to Z: the current drive, a current directory per drive, find
// first / find next and attribute queries. A drive is a FAT volume (an image,
// a partition of a disk image, a block device), a folder of the host
// (host_folder.h) or a diskette drive whose diskettes are images in a folder
// (diskette_drives.h). Paths are code page
// 437 texts such as "C:\UTIL\NEW". Every drive is opened read-only unless
// the process has called EnableDriveWriting; the services that write are in
// dos_files.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The attribute bits its operations take and give.
#include "platform/core/dos_attributes.h"

// Makes the drives mapped from now on writable (the images opened
// read-write). Stashfix never calls it: it only reads the drives it maps.
// The command interpreter of our DOS calls it at its start, before mapping.
// From then on the process ignores SIGXFSZ: a write past the host's file size
// limit (ulimit -f) fails as a full disk does, with a message that says so.
void EnableDriveWriting();
// True once EnableDriveWriting was called (ResetDrives puts it back).
bool DriveWritingEnabled();

// Maps letter (A-Z) to a FAT volume: a bare volume image, a partitioned disk
// image (partition 0 = the first FAT partition, 1-4 = that MBR entry) or a
// block device; or, when path is a folder, to that folder (host_folder.h).
// Opened read-only unless drive writing is enabled. Throws DosError with a
// message that names the path and why when it cannot be used.
void MapDrive(char letter, const std::string& path, int partition = 0);
bool DriveIsMapped(char letter);

// The current drive's letter. SelectDrive throws DosError 68 for an unmapped letter.
char CurrentDrive();
void SelectDrive(char letter);

// The current directory of a drive as DOS reports it: "D:\UTIL", or "C:\".
std::string CurrentDirectory(char letter);

// Makes path (absolute "C:\A\B", or relative to the drive's current
// directory, with or without a drive letter) the current directory of the
// drive it names, without changing the current drive. Throws DosError 76
// when it does not exist or is not a directory.
void ChangeDirectory(std::string_view path);

// Starts a search: the pattern's last component is matched against every
// entry in blank-padded 8 + 3 form ('?' matches any character, '*' stands for
// '?' to the end of its field); an entry is returned when its hidden, system
// and directory bits are all in mask; the volume label only when mask holds
// 0x08; ".", "..", deleted and long-name entries never. Returns the first
// name ("NAME.EXT" or "NAME"), or "" when nothing matches. Throws DosError 76
// when the directory does not exist, 68/71/57 when the drive fails.
// The search goes on from the place of the last entry it returned, so that
// entries made, changed or deleted meanwhile neither stop nor repeat it.
std::string FindFirstEntry(std::string_view pattern, std::uint8_t mask);
// The next name of the open search, or "" at its end.
std::string FindNextEntry();
// The name of the last entry that find first / find next with pattern and
// mask would return, or "" when none would: found from the directory's end.
// Does not disturb the open search. Throws as FindFirstEntry does.
std::string FindLastEntry(std::string_view pattern, std::uint8_t mask);

// The attribute byte of a file or directory by path. Does not disturb the
// open search. Throws DosError 53 (or 76) when it does not exist.
std::uint8_t GetAttributes(std::string_view path);
// The attribute byte of the entry that find first / find next returned last
// (what GetAttributes tells of it by its full path, without walking that
// path again). Throws DosError 53 when there is none, or it was deleted since.
std::uint8_t FoundEntryAttributes();
// True when the directory that path names (as FindFirstEntry takes it, with
// or without a final backslash) holds an entry whose attribute byte is
// exactly attributes: what a search of every name with a mask that returns
// such entries would find. A drive opened read-only tells it, for a byte
// below 0x40, from what it learnt of the directory when it first read it,
// without reading it again. Throws as FindFirstEntry does.
bool DirectoryHoldsAttributes(std::string_view path, std::uint8_t attributes);

// The label of drive letter's volume: the root directory's label entry as
// stored, trailing blanks cut ("SAMPLE", "MY DISK"), cp437; "" when the root
// holds none. Throws DosError 68 for an unmapped letter, 57/71 when the root
// cannot be read.
std::string VolumeLabelOf(char letter);
// The serial number in the boot sector's extended parameter block (DOS shows
// 0x19930305 as 1993-0305); none when the boot sector has no such block
// (signature 0x29). Throws as VolumeLabelOf.
std::optional<std::uint32_t> VolumeSerialOf(char letter);

// Test hook: unmaps every drive (open files are dropped unwritten), current
// drive none, drive writing back off.
void ResetDrives();
// Test hook: maps letter to a volume or disk image held in memory (the first
// FAT partition of a partitioned image), checked as MapDrive checks a file;
// writable when drive writing is enabled.
void MapDriveImage(char letter, std::string bytes);
// Test hook: the whole memory image of a drive mapped by MapDriveImage, and
// where its volume lies in it.
struct DriveImageBytes {
  std::string Bytes;
  std::uint64_t VolumeOffset = 0;
  std::uint64_t VolumeSize = 0;
};
DriveImageBytes MappedImageBytes(char letter);
// Test hook: true when the drive's volume is open for writing (its
// descriptor's access mode, for a file or device).
bool DriveOpenedForWriting(char letter);
