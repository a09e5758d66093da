// What the DOS drive services share among themselves (dos_drives.cpp,
// dos_files.cpp, diskette_drives.cpp): the table of mapped drives, the
// resolution of paths, and the caches a change of the drive must keep right.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/ascii_text.h"
#include "platform/core/dos_error.h"
#include "platform/core/drive_volume.h"
#include "platform/core/namespaces.h"
#include "platform/drives/diskette_box.h"
#include "platform/drives/folder_view.h"
#include "platform/fat/volume_file.h"

namespace stashfix::drives {

// For each directory entered, by its key, the entry that leads to it: its
// directory's key and its slot. Open addressing, twelve bytes a place, so
// that a tree of a hundred thousand directories costs little.
struct EntriesOfDirectories {
  struct Place {
    std::uint32_t Key = 0xFFFFFFFF;  // no directory has this key: an empty place
    std::uint32_t Directory = 0;
    std::uint32_t Slot = 0;
  };
  std::vector<Place> Places;
  std::size_t Count = 0;
};
// Notes that the entry at slot of directory leads to the directory at key
// (which is not 0xFFFFFFFF); false when another entry already does.
bool NoteEntryOfDirectory(EntriesOfDirectories& entries, std::uint32_t key, std::uint32_t directory,
                          std::uint32_t slot);
void ForgetEntryOfDirectory(EntriesOfDirectories& entries, std::uint32_t key);

// A file open on a drive, by its DOS handle.
struct OpenDriveFile {
  std::unique_ptr<DriveFile> File;
  std::uint32_t DirectoryKey = 0;  // the entry it belongs to
  std::uint32_t Slot = 0;
  std::uint32_t Position = 0;
  bool Reading = false;
  bool Writing = false;
  bool Made = false;  // its entry was made when it was created (it did not exist)
};

// Where a mapped drive comes from, as the drive table hands it on
// (drive_table.h): what was mapped, by the host path it was mapped from
// made absolute.
enum class DriveKind {
  Memory,       // a test's image held in memory: not handed on
  Volume,       // a volume image, a partitioned disk image or a block device
  Folder,       // a folder of the host
  DisketteBox,  // a diskette drive whose diskettes are the images in a folder
};
struct DriveOrigin {
  DriveKind Kind = DriveKind::Memory;
  std::string Path;
  int Partition = 0;                            // as MapDrive took it
  FolderView View = FolderView::BackupRecords;  // of a folder
};

// The absolute form of a host path, as the process's current folder
// makes it ("disk.img" is "/home/ann/disk.img"); links are left as they are.
std::string AbsoluteHostPath(const std::string& path);

struct MappedDrive {
  // The drive's volume; null for a diskette drive with no usable diskette
  // in it, which gives NotReady (71 no diskette, 57 unformatted) when used.
  std::unique_ptr<DriveVolume> Volume;
  // The files open on the volume, by handle; declared after it, so that they
  // go before it does.
  std::map<int, OpenDriveFile> Files;
  DosError NotReady;
  std::vector<std::string> CurrentPath;  // names from the root, as stored
  // For each directory entered, the entry that leads to it. On a sound
  // volume a directory has exactly one entry; a second one (a cross-link)
  // would let a walk of the tree visit the same directories under ever more
  // names.
  EntriesOfDirectories EntryOfDirectory;
  // Where the volume comes from: an image file mapped whole (which a
  // diskette format may rewrite), or "" for a partition, device or memory image.
  std::string WholeImagePath;
  // A diskette drive of a box: the box, and the number of the image in the
  // drive (0 for none).
  bool IsDisketteBox = false;
  DisketteBox Box;
  int DisketteInDrive = 0;
  DriveOrigin Origin;
  // A group commit is open on the drive (BeginDriveWriteGroup): each volume
  // put in it joins the group, and is committed before it is taken out.
  bool WriteGroup = false;
};

// The mapped drive of letter; DosError 68 when it is not mapped.
MappedDrive& DriveOf(char letter);
// The mapped drive of letter, or nullptr when it is not mapped.
const MappedDrive* MappedDriveAt(char letter);
// The drive's volume; its NotReady error when it has none.
DriveVolume& VolumeOf(MappedDrive& drive);

// A path split into its drive and the names from the root, with "." and ".."
// resolved against the drive's current directory.
struct ResolvedPath {
  char Letter = 0;
  MappedDrive* Drive = nullptr;
  std::vector<std::string> Names;
};
ResolvedPath ResolvePath(std::string_view path);

// A directory reached by a walk: its key and its listing.
struct WalkedDirectory {
  std::uint32_t Key = 0;
  const DriveDirectory* Listing = nullptr;
};
// Walks from the root through the first count names, each of which must be a
// directory: 76 when one is missing or a file, 57 when a directory's key is
// out of range, it would contain one of the directories above it, or
// another entry already leads to it. Replaces the names by their stored
// spelling. The listing is the last directory's.
WalkedDirectory WalkDirectories(ResolvedPath& path, std::size_t count);

// The entry called name (any case) in a listing, or nullptr; the volume
// label only when nothing else has its name.
const DriveEntry* FindNamedEntry(const DriveDirectory& listing, std::string_view name);

// Drops the open search on letter's drive and its record of entries leading
// to directories (after the diskette changed, or the drive was mapped anew).
void ForgetDriveState(char letter);
// After the directory at key of letter's drive was removed.
void ForgetRemovedDirectory(char letter, std::uint32_t key);

// The entry find first / find next returned last: the drive, the key of its
// directory, and the entry as it is now (nullptr when there is none, or it
// was deleted since).
struct FoundEntry {
  char Letter = 0;
  std::uint32_t DirectoryKey = 0;
  const DriveEntry* Entry = nullptr;
};
FoundEntry LastFoundEntry();

// Puts drive in place as letter, the drive there before (its open files
// and what was kept of it) dropped.
void InstallDrive(char letter, std::unique_ptr<MappedDrive> drive);
// Takes the volume out of the drive (none is left), its group committed and
// ended first when one is open; it goes even when that fails, whose
// DosError is then thrown.
void TakeOutVolume(MappedDrive& drive);
// The drive letter, or 0, whose drive has the file of this handle open.
char DriveOfHandle(int handle);

std::string PlaceOf(std::string_view operation, std::string_view path);
// Gives error its place unless it has one.
void NamePlace(DosError& error, std::string place);
// Runs a service, naming the place of its error.
template <typename Service>
auto Named(const std::string& place, Service service) {
  try {
    return service();
  } catch (DosError& error) {
    NamePlace(error, place);
    throw;
  }
}

}  // namespace stashfix::drives
