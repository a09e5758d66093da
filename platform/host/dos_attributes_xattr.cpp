// DOS attribute bytes in user.DOSATTRIB, or the vfat kernel's own.
#include "platform/host/dos_attributes_xattr.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/core/ascii_text.h"
#include "platform/core/dos_attributes.h"
#include "platform/core/dos_error.h"
#include "platform/core/host_descriptor.h"
#include "platform/core/host_errors.h"
#include "platform/host/backup_record.h"

namespace stashfix::host {

namespace {

constexpr const char* AttributeName = "user.DOSATTRIB";
constexpr unsigned WritePermissions = S_IWUSR | S_IWGRP | S_IWOTH;

// getxattrat(2), Linux 6.13 and later: an entry's attribute read by its
// directory's descriptor and its name in one call. The C library does not
// offer it yet; it has the same number on every architecture of the common
// system call table.
#if defined(SYS_getxattrat)
constexpr long GetXattrAtCall = SYS_getxattrat;
#elif defined(__x86_64__) || defined(__aarch64__) || defined(__riscv)
constexpr long GetXattrAtCall = 464;
#else
constexpr long GetXattrAtCall = -1;
#endif

struct XattrArguments {
  std::uint64_t Value = 0;  // the address of the buffer
  std::uint32_t Size = 0;
  std::uint32_t Flags = 0;
};

// False once the kernel said it has no getxattrat.
// (Read and written by the threads that read a folder ahead too.)
std::atomic<bool> GetXattrAtOffered{GetXattrAtCall >= 0};

// The attribute of an entry by getxattrat into buffer: its length, or -1
// with errno set (ENOSYS when the kernel lacks the call).
long GetAttributeAt(const HostEntryName& entry, const char* name, char* buffer, std::size_t size) {
  if (!GetXattrAtOffered) {
    errno = ENOSYS;
    return -1;
  }
  XattrArguments arguments;
  arguments.Value = reinterpret_cast<std::uintptr_t>(buffer);
  arguments.Size = static_cast<std::uint32_t>(size);
  const long got =
      syscall(GetXattrAtCall, entry.DirectoryDescriptor, entry.Name.c_str(),
              entry.ThroughLink ? 0 : AT_SYMLINK_NOFOLLOW, name, &arguments, sizeof arguments);
  // EPERM is what a sandbox that does not know the call answers; reading
  // an attribute never gives it otherwise. Either way, descriptors from now on.
  if (got < 0 && (errno == ENOSYS || errno == EPERM)) {
    GetXattrAtOffered = false;
    errno = ENOSYS;
  }
  return got;
}

// The entry opened to read or change its attributes (read-only: the
// attribute calls need a descriptor, not write access); invalid, with
// errno set, when it cannot be.
HostDescriptor OpenEntry(const HostEntryName& entry) {
  const int flags =
      O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (entry.ThroughLink ? 0 : O_NOFOLLOW);
  return HostDescriptor(openat(entry.DirectoryDescriptor, entry.Name.c_str(), flags));
}

// The whole value of an attribute (user.DOSATTRIB unless named) of an open
// file into value; 0, or the errno.
int GetAttributeText(int descriptor, std::string& value, const char* name = AttributeName) {
  std::array<char, 256> buffer{};
  ssize_t got = fgetxattr(descriptor, name, buffer.data(), buffer.size());
  if (got >= 0) {
    value.assign(buffer.data(), static_cast<std::size_t>(got));
    return 0;
  }
  // Longer than Samba's record usually is: asked for its size, then read.
  for (int attempt = 0; attempt < 3 && errno == ERANGE; ++attempt) {
    got = fgetxattr(descriptor, name, nullptr, 0);
    if (got < 0)
      return errno;
    value.resize(static_cast<std::size_t>(got));
    got = fgetxattr(descriptor, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return 0;
    }
  }
  return errno;
}

int SetAttributeText(int descriptor, const std::string& value) {
  return fsetxattr(descriptor, AttributeName, value.data(), value.size(), 0) == 0 ? 0 : errno;
}

[[noreturn]] void RaiseAttributeError(int error) {
  if (error == ENOTSUP) {
    throw DosError{PermissionDeniedError, "",
                   "the file system keeps no user extended attributes, so the DOS attributes "
                   "(user.DOSATTRIB) cannot be written"};
  }
  RaiseHostError(error, "the DOS attributes cannot be written");
}

void WriteVfatAttributes(int descriptor, std::uint8_t attributes) {
  std::uint32_t value = attributes;
  if (ioctl(descriptor, FAT_IOCTL_SET_ATTRIBUTES, &value) != 0)
    RaiseAttributeError(errno);
}

}  // namespace

std::optional<std::uint8_t> ParseDosAttributeText(std::string_view value) {
  if (value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X'))
    return std::nullopt;
  int byte = 0;
  std::size_t digits = 0;
  for (std::size_t i = 2; i < value.size() && HexDigitValue(value[i]) >= 0; ++i) {
    byte = byte * 16 + HexDigitValue(value[i]);
    // More than two digits is no attribute byte.
    if (++digits > 2)
      return std::nullopt;
  }
  if (digits == 0)
    return std::nullopt;
  return static_cast<std::uint8_t>(byte);
}

std::string DosAttributeText(std::uint8_t attributes, std::string_view previous) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "0x%02x", attributes);
  std::string value(text.data());
  const std::size_t nul = previous.find('\0');
  if (nul != std::string_view::npos)
    value.append(previous.substr(nul));
  return value;
}

std::uint8_t HostEntryAttributes(bool directory, bool ownerMayWrite,
                                 std::optional<std::uint8_t> stored) {
  std::uint8_t attributes = stored.value_or(directory ? DirectoryAttribute : ArchiveAttribute);
  attributes &= static_cast<std::uint8_t>(~(DirectoryAttribute | VolumeLabelAttribute));
  if (directory) {
    attributes |= DirectoryAttribute;
  } else if (ownerMayWrite) {
    attributes &= static_cast<std::uint8_t>(~ReadOnlyAttribute);
  } else {
    attributes |= ReadOnlyAttribute;
  }
  return attributes;
}

bool IsVfatDirectory(int directoryDescriptor) {
  struct statfs facts {};
  return fstatfs(directoryDescriptor, &facts) == 0 && facts.f_type == MSDOS_SUPER_MAGIC;
}

std::optional<std::uint8_t> ReadStoredAttributes(const HostEntryName& entry, bool vfat) {
  if (!vfat) {
    std::array<char, 256> buffer{};
    const long got = GetAttributeAt(entry, AttributeName, buffer.data(), buffer.size());
    if (got >= 0)
      return ParseDosAttributeText(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    // No attribute, or none on this file system: nothing to read. A value
    // longer than the buffer, or a kernel without the call: read through a
    // descriptor below.
    if (errno != ENOSYS && errno != ERANGE)
      return std::nullopt;
  }
  const HostDescriptor file = OpenEntry(entry);
  if (!file.Valid())
    return std::nullopt;
  return ReadOpenStoredAttributes(file.Get(), vfat);
}

std::optional<std::string> ReadEntryAttributeValue(const HostEntryName& entry, const char* name) {
  std::array<char, 256> buffer{};
  const long got = GetAttributeAt(entry, name, buffer.data(), buffer.size());
  if (got >= 0)
    return std::string(buffer.data(), static_cast<std::size_t>(got));
  if (errno != ENOSYS && errno != ERANGE)
    return std::nullopt;
  const HostDescriptor file = OpenEntry(entry);
  if (!file.Valid())
    return std::nullopt;
  return ReadOpenAttributeValue(file.Get(), name);
}

std::optional<std::string> ReadOpenAttributeValue(int descriptor, const char* name) {
  std::string value;
  if (GetAttributeText(descriptor, value, name) != 0)
    return std::nullopt;
  return value;
}

bool StoredAttributesReadByName(bool vfat) {
  return !vfat && GetXattrAtOffered;
}

std::optional<std::uint8_t> ReadOpenStoredAttributes(int descriptor, bool vfat) {
  if (vfat) {
    std::uint32_t value = 0;
    if (ioctl(descriptor, FAT_IOCTL_GET_ATTRIBUTES, &value) != 0)
      return std::nullopt;
    return static_cast<std::uint8_t>(value);
  }
  std::string value;
  if (GetAttributeText(descriptor, value) != 0)
    return std::nullopt;
  return ParseDosAttributeText(value);
}

void WriteEntryAttributes(const HostEntryName& entry, bool vfat, unsigned mode, bool directory,
                          std::uint8_t attributes, BackupRecordChange record) {
  const HostDescriptor file = OpenEntry(entry);
  if (!file.Valid())
    RaiseAttributeError(errno);
  if (vfat) {
    WriteVfatAttributes(file.Get(), attributes);
    return;
  }
  std::string previous;
  const int readError = GetAttributeText(file.Get(), previous);
  if (readError != 0 && readError != ENODATA && readError != ENOTSUP)
    RaiseAttributeError(readError);
  const bool hasValue = readError == 0;
  const bool readOnly = (attributes & ReadOnlyAttribute) != 0;
  unsigned wantedMode = mode;
  if (!directory)
    wantedMode = readOnly ? mode & ~WritePermissions : mode | S_IWUSR;
  // What the entry reads as with no stored byte once its mode is wanted_mode.
  const std::uint8_t plain = HostEntryAttributes(directory, !readOnly, std::nullopt);
  const auto changeMode = [&entry](unsigned newMode) {
    return fchmodat(entry.DirectoryDescriptor, entry.Name.c_str(), newMode & 07777, 0) == 0 ? 0
                                                                                            : errno;
  };
  // The mode the entry has now: a write permission lent below changes it.
  unsigned currentMode = mode;
  const bool writesValue = hasValue || attributes != plain;
  if (directory)
    record = BackupRecordChange::Keep;
  std::string recordText;
  if (record == BackupRecordChange::Record) {
    struct stat status {};
    if (fstat(file.Get(), &status) != 0)
      RaiseAttributeError(errno);
    recordText = BackupRecordText(RecordedFileOf(status));
  }
  const std::string value = DosAttributeText(attributes, previous);
  const auto writeValues = [&] {
    if (record == BackupRecordChange::Record &&
        fsetxattr(file.Get(), BackupRecordAttribute, recordText.data(), recordText.size(), 0) !=
            0) {
      return errno;
    }
    if (writesValue) {
      if (const int error = SetAttributeText(file.Get(), value); error != 0)
        return error;
    }
    if (record == BackupRecordChange::Remove &&
        fremovexattr(file.Get(), BackupRecordAttribute) != 0 && errno != ENODATA &&
        errno != ENOTSUP) {
      return errno;
    }
    return 0;
  };
  if (writesValue || record != BackupRecordChange::Keep) {
    int error = writeValues();
    // The owner may not write the attribute of a file without write
    // permission: the permission is lent for the write, and the mode is set
    // as wanted after it (back as it was for a file that stays read-only).
    if (error == EACCES && !directory && (mode & S_IWUSR) == 0 && changeMode(mode | S_IWUSR) == 0) {
      currentMode = mode | S_IWUSR;
      error = writeValues();
      if (error != 0 && changeMode(mode) == 0)
        currentMode = mode;
    }
    if (error != 0)
      RaiseAttributeError(error);
  }
  if (!directory && (wantedMode & 07777) != (currentMode & 07777)) {
    if (const int error = changeMode(wantedMode); error != 0)
      RaiseHostError(error, "the read-only attribute cannot be set");
  }
}

void WriteNewFileAttributes(int descriptor, bool vfat, std::uint8_t attributes,
                            std::string_view previous, std::string_view record) {
  if (vfat) {
    WriteVfatAttributes(descriptor, attributes);
    return;
  }
  if (!record.empty() &&
      fsetxattr(descriptor, BackupRecordAttribute, record.data(), record.size(), 0) != 0) {
    RaiseAttributeError(errno);
  }
  const bool readOnly = (attributes & ReadOnlyAttribute) != 0;
  if (previous.empty() && attributes == HostEntryAttributes(false, !readOnly, std::nullopt))
    return;
  const std::string value = DosAttributeText(attributes, previous);
  if (const int error = SetAttributeText(descriptor, value); error != 0)
    RaiseAttributeError(error);
}

void UseGetXattrAt(bool use) {
  GetXattrAtOffered = use && GetXattrAtCall >= 0;
}

std::string StoredAttributeText(int descriptor) {
  std::string value;
  return GetAttributeText(descriptor, value) == 0 ? value : std::string();
}

namespace {

// The names of every extended attribute of an open file (the list the host
// gives: NUL-separated names), or "" when it has none or keeps none.
std::string AttributeNameList(int descriptor) {
  std::string names;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = flistxattr(descriptor, nullptr, 0);
    if (size < 0 && errno == ENOTSUP)
      return "";
    if (size < 0)
      RaiseHostError(errno, "the file's extended attributes cannot be read");
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = flistxattr(descriptor, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE)
      RaiseHostError(errno, "the file's extended attributes cannot be read");
  }
  RaiseHostError(ERANGE, "the file's extended attributes cannot be read");
}

// The value of one attribute of an open file into value; 0, or the errno
// (ENODATA when it went meanwhile).
int AttributeValue(int descriptor, const char* name, std::string& value) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = fgetxattr(descriptor, name, nullptr, 0);
    if (size < 0)
      return errno;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = fgetxattr(descriptor, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return 0;
    }
    if (errno != ERANGE)
      return errno;
  }
  return ERANGE;
}

}  // namespace

void CopyOtherExtendedAttributes(int from, int to) {
  const std::string names = AttributeNameList(from);
  for (std::size_t start = 0; start < names.size();) {
    const std::size_t end = std::min(names.find('\0', start), names.size());
    const std::string name = names.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == AttributeName || name == BackupRecordAttribute ||
        name.rfind("security.", 0) == 0)
      continue;
    std::string value;
    if (const int error = AttributeValue(from, name.c_str(), value); error != 0) {
      if (error == ENODATA)
        continue;
      RaiseHostError(error, "the extended attribute " + name + " cannot be read");
    }
    if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
      RaiseHostError(errno, "the extended attribute " + name + " cannot be kept");
  }
}

}  // namespace stashfix::host
