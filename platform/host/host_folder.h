// A Linux folder as a kind of DOS drive (drive_volume.h), its root the
// folder. Each directory is read through a descriptor opened from its
// parent's: its host names get DOS names (dos_aliases.h) in the order of
// their bytes, and their attribute bytes come from user.DOSATTRIB
// (dos_attributes_xattr.h). What a walk of the folder meets:
// - a symbolic link stands for its target only when the target lies inside
//   the folder; a link out of it, or to nothing, is left out;
// - a directory whose device and inode are those of a directory on the way
//   to it (a link to a folder above, a bind mount of one) is left out, so a
//   walk never loops;
// - sockets, named pipes and devices are left out;
// - a directory that cannot be read (permission denied) gives DosError 57,
//   as an unreadable directory of a disk does.
// The drive writes only when it was opened writable: files get their new
// content in a file of their own that takes the old one's name in one
// rename, complete with its date, time and attributes, so that a stop at
// any moment leaves the old content or the new.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/drive_volume.h"
#include "platform/core/namespaces.h"

namespace stashfix::host {

// Opens the folder at path as a drive (writable when asked for and the
// folder is not on a read-only mount). With backupRecords, a file's archive
// bit is also set when it was changed on the host since it was backed up
// (backup_record.h), and every write of a file's attribute byte or date
// keeps its record; without, the drive reads and writes user.DOSATTRIB
// alone, as the DOS emulators do. Throws DosError 71 whose Message says why
// it cannot be used ("no such folder", "permission denied").
std::unique_ptr<DriveVolume> OpenFolderDrive(const std::string& path, bool writable,
                                             bool backupRecords = true);

// The folder of a drive of this kind as the host resolves it, with no link
// in it ("/home/ann/dos"); "" for a drive of another kind.
std::string FolderDrivePath(const DriveVolume& volume);

// The host name (UTF-8) of the entry at slot of the directory at key of a
// folder drive when its DOS name is an alias made for it (IsAliasOf);
// nothing when DOS sees it under its own name, and for a drive of another kind.
std::optional<std::string> FolderAliasedHostName(DriveVolume& volume, std::uint32_t key,
                                                 std::uint32_t slot);

// Test hook: the directory at key is read again from the host the next time
// it is asked for, as when listings are not kept. Host names already seen
// keep their slots and DOS names; new ones come after them.
void ForgetFolderListing(DriveVolume& volume, std::uint32_t key);

}  // namespace stashfix::host
