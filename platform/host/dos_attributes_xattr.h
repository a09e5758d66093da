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

// True when ReadStoredAttributes reads an entry by its name in one call
// (getxattrat); false when it opens the entry for it, so that a caller that
// opens the entry anyway had better use ReadOpenStoredAttributes.
bool StoredAttributesReadByName(bool vfat);
// The stored byte of an entry open as descriptor, as ReadStoredAttributes.
std::optional<std::uint8_t> ReadOpenStoredAttributes(int descriptor, bool vfat);

// Gives an entry the attribute byte DOS asked for. A file's read-only bit
// sets or clears the write permissions (all three of them when set, the
// owner's when cleared); the byte goes into user.DOSATTRIB when the entry
// has one already or when it differs from what the entry reads as without
// one. mode is the entry's present mode (of its target, for a link). Throws
// DosError 70 when the file system keeps no user attributes, is read-only,
// or the host refuses, saying which; nothing is changed then.
void WriteEntryAttributes(const HostEntryName& entry, bool vfat, unsigned mode, bool directory,
                          std::uint8_t attributes);

// The same for a new file open as descriptor and not yet given a name (its
// mode already set).
void WriteNewFileAttributes(int descriptor, bool vfat, std::uint8_t attributes,
                            std::string_view previous);

// Gives the open file `to` every extended attribute of the open file `from`
// except user.DOSATTRIB (the DOS attributes, written on their own) and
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
