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
#include "platform/core/dos_names.h"
#include "platform/core/namespaces.h"
#include "platform/drives/folder_view.h"

namespace stashfix::drives {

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
// block device; or, when path is a folder, to that folder (host_folder.h),
// seen as view says. Opened read-only unless drive writing is enabled.
// Throws DosError with a message that names the path and why when it cannot
// be used.
void MapDrive(char letter, const std::string& path, int partition = 0,
              FolderView view = FolderView::BackupRecords);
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
// The attribute byte of a file or directory by path. Does not disturb the
// open search. Throws DosError 53 (or 76) when it does not exist.
std::uint8_t GetAttributes(std::string_view path);
// The program's own walks name directories by what their drive keeps them
// by, not by path texts: a directory is opened by its key, with the entry
// that leads to it, and searched there with the rules of find first / find
// next above. A search started in an open directory is the one open search,
// as one FindFirstEntry starts (FindNextEntry goes on with it too); the
// attribute queries do not disturb it.
//
// What opens a directory: its key (a FAT directory's first cluster, a
// folder drive's number for a host directory), and for any directory but
// the root the directory that holds its entry and the entry's slot there.
struct DirectoryKey {
  std::uint32_t Key = 0;
  std::uint32_t ParentKey = 0;
  std::uint32_t Slot = 0;
};
// An open directory of drive Letter.
struct DirectoryHandle {
  char Letter = 0;
  std::uint32_t Key = 0;
};
// An entry a search returned: its name as stored (DisplayNameOf gives
// "NAME.EXT"), its attribute byte (what GetAttributes tells of it by its full
// path) and, for a directory, what opens it. Found is false at the end of
// the search.
struct EntryFound {
  bool Found = false;
  PaddedName Name{};
  std::uint8_t Attributes = 0;
  DirectoryKey Directory;
};
// A name pattern ("*.*", "*.   ": no path) made ready for searches, as
// FindFirstEntry matches the last component of its pattern; "" matches
// nothing.
struct SearchPattern {
  std::uint64_t BaseBytes = 0;  // the bytes of the padded form that are not '?'
  std::uint64_t BaseFixed = 0;  // and which they are
  std::uint32_t ExtensionBytes = 0;
  std::uint32_t ExtensionFixed = 0;
  bool MatchesNothing = false;
};
SearchPattern SearchPatternOf(std::string_view namePattern);

// The root directory of drive letter. Throws DosError 68 for an unmapped
// letter, the drive's error when it is not ready.
DirectoryHandle OpenRootDirectory(char letter);
// The directory that path names, walked as ChangeDirectory walks it (76
// when it is not there, 57 when the way to it is damaged; no place named).
DirectoryHandle OpenDirectoryAt(std::string_view path);
// The directory that key opens on drive letter: 57 when the key cannot be
// a directory's, or another entry than the one named leads to it already (a
// directory that contains one above it, or a cross-link), as a walk by path
// finds them.
DirectoryHandle OpenDirectory(char letter, const DirectoryKey& key);
// Starts the one search in directory with a name pattern and mask. Throws
// as FindFirstEntry does, with no place named: the caller names the
// directory by the path it knows.
EntryFound FindFirstIn(const DirectoryHandle& directory, const SearchPattern& pattern,
                       std::uint8_t mask);
// The next entry of the open search; Found false at its end.
EntryFound FindNextIn();
// True when the drive reads directories ahead when told which will be
// opened next (a folder drive that is only read); false for an unmapped
// letter.
bool DriveReadsAhead(char letter);
// Tells the drive that the directory key opens will be opened soon, so that
// it may read it meanwhile. Never fails.
void ReadDirectoryAhead(char letter, const DirectoryKey& key);
// The name of the last entry that FindFirstIn with these arguments and
// FindNextIn would return, or "": found from the directory's end. Does not
// disturb the open search.
std::string FindLastIn(const DirectoryHandle& directory, const SearchPattern& pattern,
                       std::uint8_t mask);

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

}  // namespace stashfix::drives
