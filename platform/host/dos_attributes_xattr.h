// The DOS attribute byte of a host folder's files and directories, kept as
// DOS emulators on Linux keep it: in the extended attribute user.DOSATTRIB as
// the text "0x" and hex digits (Samba puts a NUL and a binary record after
// the text), with read-only following the owner's write permission of a
// file. On a vfat mount the kernel's own attribute byte (FAT_IOCTL_GET_ /
// SET_ATTRIBUTES) is the truth instead. Entries are named by an open
// directory and a name in it, never by a path from the root.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/namespaces.h"

namespace stashfix::host {

// The attribute byte a user.DOSATTRIB value holds: "0x" (or "0X") and one
// or two hex digits, ended by the end of the value or anything that is not a
// hex digit (a NUL before Samba's record); nothing when it does not start so.
std::optional<std::uint8_t> ParseDosAttributeText(std::string_view value);
// The value to store for attributes ("0x20", two lower-case hex digits),
// followed by whatever followed the first NUL of the previous value,
// NUL included, so that Samba's record is kept.
std::string DosAttributeText(std::uint8_t attributes, std::string_view previous);

// The byte DOS sees for a host entry, from its stored byte (nothing when it
// has none): without one a file has the archive bit set (it was never backed
// up) and a directory is 0x10. The directory bit is the host's type; the
// volume label bit is never set. A file's read-only bit is the absence of the
// owner's write permission; a directory's is the stored bit (a directory's
// write permission governs making entries in it, which DOS does not forbid).
std::uint8_t HostEntryAttributes(bool directory, bool ownerMayWrite,
                                 std::optional<std::uint8_t> stored);

// One entry of an open directory: the name in it, and whether the name is a
// symbolic link whose target stands for it.
struct HostEntryName {
  int DirectoryDescriptor = -1;
  std::string Name;
  bool ThroughLink = false;
};

// True when the directory's file system is a vfat mount.
bool IsVfatDirectory(int directoryDescriptor);

// The stored byte of an entry: the kernel's on vfat, else user.DOSATTRIB's;
// nothing when there is none or it cannot be read (no such attribute, no
// user attributes on that file system, no permission to read the file).
std::optional<std::uint8_t> ReadStoredAttributes(const HostEntryName& entry, bool vfat);

// The whole value of the extended attribute called name of an entry, or of
// an open file: nothing when it has none or it cannot be read.
std::optional<std::string> ReadEntryAttributeValue(const HostEntryName& entry, const char* name);
std::optional<std::string> ReadOpenAttributeValue(int descriptor, const char* name);

// True when ReadStoredAttributes reads an entry by its name in one call
// (getxattrat); false when it opens the entry for it, so that a caller that
// opens the entry anyway had better use ReadOpenStoredAttributes.
bool StoredAttributesReadByName(bool vfat);
// The stored byte of an entry open as descriptor, as ReadStoredAttributes.
std::optional<std::uint8_t> ReadOpenStoredAttributes(int descriptor, bool vfat);

// What a write of a file's attributes does to the record of what the file
// was when it was backed up (backup_record.h): leaves it as it is, writes
// it anew for the file as it is at that moment, or takes it away.
enum class BackupRecordChange {
  Keep,
  Record,
  Remove,
};

// Gives an entry the attribute byte DOS asked for. A file's read-only bit
// sets or clears the write permissions (all three of them when set, the
// owner's when cleared); the byte goes into user.DOSATTRIB when the entry
// has one already or when it differs from what the entry reads as without
// one. mode is the entry's present mode (of its target, for a link). A new
// record is written before the byte, and a record is taken away after it,
// so that a stop between the two never leaves a file that was changed
// reading as backed up. Throws DosError 70 when the file system keeps no
// user attributes, is read-only, or the host refuses, saying which; nothing
// is changed then. On vfat the record is not kept.
void WriteEntryAttributes(const HostEntryName& entry, bool vfat, unsigned mode, bool directory,
                          std::uint8_t attributes,
                          BackupRecordChange record = BackupRecordChange::Keep);

// The same for a new file open as descriptor and not yet given a name (its
// mode already set), with the record text to give it, or "" for none.
void WriteNewFileAttributes(int descriptor, bool vfat, std::uint8_t attributes,
                            std::string_view previous, std::string_view record = "");

// Gives the open file `to` every extended attribute of the open file `from`
// except user.DOSATTRIB and user.stashfix.backup (the DOS attributes and the
// record of the old content's backup, written on their own) and
// those of security.*, which the host's security modules keep for a file's
// content (a capability, a hash) and give a new file themselves: the new
// content of a file keeps what the user and the system gave the old one
// (user.comment, an ACL, ...). Throws DosError as RaiseHostError does when
// one cannot be read or given; nothing when the file system keeps none.
void CopyOtherExtendedAttributes(int from, int to);

// The whole user.DOSATTRIB value of an open file ("" when it has none).
std::string StoredAttributeText(int descriptor);

// Test hook: false reads every attribute through a descriptor of its entry,
// as on a kernel without getxattrat (before Linux 6.13); true uses
// getxattrat again where the kernel has it.
void UseGetXattrAt(bool use);

}  // namespace stashfix::host
