// A Linux folder as a DOS drive.
#include "platform/host/host_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/core/ascii_text.h"
#include "platform/core/dos_attributes.h"
#include "platform/core/dos_error.h"
#include "platform/core/host_descriptor.h"
#include "platform/core/host_errors.h"
#include "platform/core/host_paths.h"
#include "platform/core/read_ahead.h"
#include "platform/host/backup_record.h"
#include "platform/host/dos_aliases.h"
#include "platform/host/dos_attributes_xattr.h"

namespace stashfix::host {

namespace {

constexpr std::uint32_t RootFolderKey = 1;
// Descriptors of the directories used last, kept open so that a walk down
// the tree opens each directory once, from its parent's descriptor.
constexpr std::size_t KeptDescriptors = 16;
constexpr unsigned WritePermissions = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr int DosFirstYear = 1980;
constexpr int DosLastYear = 2107;

// One host name of a directory, at its slot. Slots are given in the order
// of the names' bytes when the directory is first read, and never reused.
struct FolderName {
  std::string HostName;
  PaddedName DosName{};
  std::uint32_t ChildKey = 0;  // of a directory: the key its listing is read by
  bool Present = true;         // false once deleted, or gone from the host
  bool ThroughLink = false;    // a symbolic link standing for its target
};

// A directory of the drive, by key: how to reach it from its parent, what
// it is on the host, and its names.
struct FolderDirectory {
  std::uint32_t ParentKey = 0;  // 0 for the root
  std::string HostName;         // its name in the parent
  bool ThroughLink = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  bool Removed = false;
  bool Vfat = false;  // on a vfat mount, learnt when it is opened
  bool NamesRead = false;
  std::vector<FolderName> Names;  // by slot
  // The listing the services see; kept at its address, and filled again in
  // place when the directory is read again.
  std::unique_ptr<DriveDirectory> Listing;
  bool ListingCurrent = false;
};

// What a host name of a directory is, as a walk finds it.
struct HostItem {
  std::string Name;
  struct stat Status {};  // of the target, for a link
  bool ThroughLink = false;
  // The stored attribute byte, when it was read with the status, and the
  // backup record of a file whose byte has the archive bit clear.
  bool AttributesRead = false;
  std::optional<std::uint8_t> Stored;
  bool RecordRead = false;
  std::optional<std::string> Record;
};

bool IsDirectoryMode(mode_t mode) {
  return S_ISDIR(mode);
}

DosStamp DosStampOfTime(std::time_t seconds) {
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr)
    return DosStamp{PackDosDate(DosFirstYear, 1, 1), 0};
  const int year = local.tm_year + 1900;
  if (year < DosFirstYear)
    return DosStamp{PackDosDate(DosFirstYear, 1, 1), 0};
  if (year > DosLastYear)
    return DosStamp{PackDosDate(DosLastYear, 12, 31), PackDosTime(23, 59, 58)};
  return DosStamp{PackDosDate(year, local.tm_mon + 1, local.tm_mday),
                  PackDosTime(local.tm_hour, local.tm_min, local.tm_sec)};
}

// The host time of a DOS date and time, read as local time.
struct timespec TimeOfDosStamp(DosStamp stamp) {
  std::tm local{};
  local.tm_year = DosYear(stamp.Date) - 1900;
  local.tm_mon = DosMonth(stamp.Date) - 1;
  local.tm_mday = DosDay(stamp.Date);
  local.tm_hour = DosHours(stamp.Time);
  local.tm_min = DosMinutes(stamp.Time);
  local.tm_sec = DosSeconds(stamp.Time);
  local.tm_isdst = -1;
  struct timespec time {};
  time.tv_sec = std::mktime(&local);
  return time;
}

// True when a file's backup record is to be read with its attributes: one
// whose byte has the archive bit clear, where records are kept.
bool NeedsBackupRecord(const HostItem& item, bool vfat, bool backupRecords) {
  return backupRecords && !vfat && S_ISREG(item.Status.st_mode) && item.Stored &&
         (*item.Stored & ArchiveAttribute) == 0;
}

// For a name the directory lists as a regular file: true when it opens as
// one, the item then holding its status and stored attribute byte (and its
// backup record, when backupRecords and its byte has the archive bit
// clear). False when it does not open (no read permission, or it is
// something else now), for the caller to look at it by name.
bool ReadOpenFile(int descriptor, bool vfat, bool backupRecords, HostItem& item) {
  const HostDescriptor file(openat(descriptor, item.Name.c_str(),
                                   O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!file.Valid() || fstat(file.Get(), &item.Status) != 0 || !S_ISREG(item.Status.st_mode))
    return false;
  item.Stored = ReadOpenStoredAttributes(file.Get(), vfat);
  item.AttributesRead = true;
  if (NeedsBackupRecord(item, vfat, backupRecords)) {
    item.Record = ReadOpenAttributeValue(file.Get(), BackupRecordAttribute);
    item.RecordRead = true;
  }
  return true;
}

// For a link: true when its target exists and lies inside the folder at
// rootPath; the item then describes the target.
bool LinkTargetInside(int descriptor, const std::string& rootPath, HostItem& item) {
  const HostDescriptor target(openat(descriptor, item.Name.c_str(), O_PATH | O_CLOEXEC));
  if (!target.Valid() || !PathIsInside(PathOfDescriptor(target.Get()), rootPath))
    return false;
  return fstat(target.Get(), &item.Status) == 0;
}

// The host names of the open directory (of the folder at rootPath) and what
// each is, with its stored attribute byte (and backup record, as
// ReadOpenFile reads it), sorted by their bytes; the ones
// DOS cannot see left out (sockets, pipes, devices, links out of the folder).
// 0, or the errno of the reading that failed. Touches nothing but the host,
// so that a thread reading ahead may call it.
int ReadFolderItems(int descriptor, bool vfat, bool backupRecords, const std::string& rootPath,
                    std::vector<HostItem>& items, bool justOpened) {
  items.clear();
  // The descriptor's place in the directory, which an earlier reading left
  // at its end, back at its start.
  if (!justOpened && lseek(descriptor, 0, SEEK_SET) != 0)
    return errno;
  // Where the attributes are read through a descriptor of each file, a
  // file is opened first and its status read from the descriptor: one
  // look-up of its name, not two.
  const bool opensFiles = !StoredAttributesReadByName(vfat);
  alignas(dirent64) char buffer[32768];
  for (;;) {
    const long got = syscall(SYS_getdents64, descriptor, buffer, sizeof buffer);
    if (got < 0)
      return errno;
    if (got == 0)
      break;
    for (long at = 0; at < got;) {
      const auto* found = reinterpret_cast<const dirent64*>(buffer + at);
      at += found->d_reclen;
      const std::string_view name = found->d_name;
      if (name == "." || name == "..")
        continue;
      HostItem item;
      item.Name = name;
      if (found->d_type == DT_REG && opensFiles &&
          ReadOpenFile(descriptor, vfat, backupRecords, item)) {
        items.push_back(std::move(item));
        continue;
      }
      if (fstatat(descriptor, found->d_name, &item.Status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
          continue;  // gone since it was listed
        return errno;
      }
      if (S_ISLNK(item.Status.st_mode)) {
        if (!LinkTargetInside(descriptor, rootPath, item))
          continue;
        item.ThroughLink = true;
      }
      if (!S_ISDIR(item.Status.st_mode) && !S_ISREG(item.Status.st_mode))
        continue;  // sockets, named pipes, devices
      if (!item.AttributesRead) {
        const HostEntryName entry{descriptor, item.Name, item.ThroughLink};
        item.Stored = ReadStoredAttributes(entry, vfat);
        item.AttributesRead = true;
        if (NeedsBackupRecord(item, vfat, backupRecords)) {
          item.Record = ReadEntryAttributeValue(entry, BackupRecordAttribute);
          item.RecordRead = true;
        }
      }
      items.push_back(std::move(item));
    }
  }
  std::sort(items.begin(), items.end(),
            [](const HostItem& a, const HostItem& b) { return a.Name < b.Name; });
  return 0;
}

// A directory of a drive that is only read, read ahead on a thread
// (read_ahead.h) when a walk says it will ask for it next: opened from its
// parent's descriptor, its names, statuses and attributes read
// (ReadFolderItems). The drive makes the listing itself, on its own thread,
// from what was read.
struct FolderJob {
  std::shared_ptr<HostDescriptor> Parent;  // shared by its siblings
  std::string HostName;
  bool ThroughLink = false;
  std::optional<bool> Vfat;               // known when it lies on its parent's file system
  const std::string* RootPath = nullptr;  // the drive's, which outlives the reading
  bool BackupRecords = true;              // the drive's: its files' records read too
};
struct FolderRead {
  HostDescriptor Directory;
  bool Vfat = false;
  std::vector<HostItem> Items;
};

bool ReadFolderAhead(const FolderJob& job, FolderRead& result) {
  const int flags =
      O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (job.ThroughLink ? 0 : O_NOFOLLOW);
  result.Directory = HostDescriptor(openat(job.Parent->Get(), job.HostName.c_str(), flags));
  if (!result.Directory.Valid())
    return false;
  if (job.ThroughLink && !PathIsInside(PathOfDescriptor(result.Directory.Get()), *job.RootPath))
    return false;
  result.Vfat = job.Vfat ? *job.Vfat : IsVfatDirectory(result.Directory.Get());
  return ReadFolderItems(result.Directory.Get(), result.Vfat, job.BackupRecords, *job.RootPath,
                         result.Items, true) == 0;
}

using FolderReadAhead = ReadAhead<FolderJob, FolderRead, ReadFolderAhead>;

class HostFolderDrive;

// An open file of a folder drive. Reading reads the host file. The first
// change makes a new file in the same directory (unnamed while the host
// allows it) holding the old content, or nothing when the file is replaced;
// Close gives it the date, time, mode and attributes and then the file's
// name in one rename. Until then the file reads on the host as it was.
class FolderFile final : public DriveFile {
 public:
  FolderFile(HostFolderDrive& drive, std::uint32_t directory, std::uint32_t slot,
             HostDescriptor original, const struct stat& opened, bool asListed, std::uint32_t size,
             FileOpening how)
      : drive_(drive),
        directory_(directory),
        slot_(slot),
        how_(how),
        original_(std::move(original)),
        opened_(opened),
        asListed_(asListed),
        bytes_(how == FileOpening::Replace ? 0 : size),
        changed_(how == FileOpening::Replace) {}
  ~FolderFile() override;

  std::uint32_t Size() const override { return bytes_; }
  std::size_t Read(std::uint32_t position, std::uint8_t* out, std::size_t length) override;
  void Write(std::uint32_t position, const std::uint8_t* data, std::size_t length) override;
  void Truncate(std::uint32_t size) override;
  bool ChangedOnDisk() override;
  void SetStamp(DosStamp stamp) override { stamp_ = stamp; }
  void SetAttributes(std::uint8_t attributes) override { attributes_ = attributes; }
  void Close() override;
  void Abandon() override;

 private:
  void MakeWorkFile();

  HostFolderDrive& drive_;
  std::uint32_t directory_ = 0;
  std::uint32_t slot_ = 0;
  FileOpening how_ = FileOpening::Read;
  HostDescriptor original_;
  struct stat opened_ {};  // of original_ when it was opened
  bool asListed_ = true;   // it was then as the listing has it (size, date and time)
  HostDescriptor work_;    // the new content, once there is one
  std::string workName_;   // its name when the host could not leave it unnamed
  std::uint32_t bytes_ = 0;
  bool changed_ = false;
  std::optional<DosStamp> stamp_;
  std::optional<std::uint8_t> attributes_;
  bool closed_ = false;
};

class HostFolderDrive final : public DriveVolume {
 public:
  HostFolderDrive(HostDescriptor root, std::string rootPath, bool writable, bool backupRecords)
      : root_(std::move(root)),
        rootPath_(std::move(rootPath)),
        writable_(writable),
        backupRecords_(backupRecords) {
    struct stat status {};
    fstat(root_.Get(), &status);
    directories_.resize(RootFolderKey + 1);
    directories_[RootFolderKey] = std::make_unique<FolderDirectory>();
    directories_[RootFolderKey]->Device = status.st_dev;
    directories_[RootFolderKey]->Inode = status.st_ino;
    directories_[RootFolderKey]->Vfat = IsVfatDirectory(root_.Get());
    if (!writable_)
      readAhead_ = std::make_unique<FolderReadAhead>();
  }

  const std::string& RootPath() const { return rootPath_; }

  std::uint32_t RootKey() override { return RootFolderKey; }

  const DriveDirectory& ReadDirectory(std::uint32_t key) override {
    FolderDirectory& directory = DirectoryAt(key);
    if (!directory.Listing)
      directory.Listing = std::make_unique<DriveDirectory>();
    if (!directory.ListingCurrent) {
      ReadListing(key);
      directory.ListingCurrent = true;
    }
    return *directory.Listing;
  }

  bool Writable() const override { return writable_; }

  bool ReadsAhead() const override { return readAhead_ != nullptr; }

  void ReadAhead(std::uint32_t key, std::uint32_t parentKey) override {
    if (!readAhead_ || key >= directories_.size() || !directories_[key] ||
        directories_[key]->Removed || directories_[key]->NamesRead ||
        directories_[key]->ParentKey != parentKey || !readAhead_->HasRoom()) {
      return;
    }
    // The siblings a walk names one after another share one descriptor of
    // their parent.
    if (aheadParentKey_ != parentKey || !aheadParent_) {
      aheadParent_.reset();
      try {
        aheadParent_ =
            std::make_shared<HostDescriptor>(fcntl(DescriptorOf(parentKey), F_DUPFD_CLOEXEC, 0));
      } catch (const DosError&) {
        return;  // read when it is asked for, failing then
      }
      if (!aheadParent_->Valid()) {
        aheadParent_.reset();
        return;
      }
      aheadParentKey_ = parentKey;
    }
    const FolderDirectory& directory = *directories_[key];
    const FolderDirectory& parent = *directories_[parentKey];
    std::optional<bool> vfat;
    if (directory.Device == parent.Device && !directory.ThroughLink)
      vfat = parent.Vfat;
    readAhead_->Add(key, FolderJob{aheadParent_, directory.HostName, directory.ThroughLink, vfat,
                                   &rootPath_, backupRecords_});
  }

  DriveEntry CreateEntry(std::uint32_t key, const PaddedName& name, std::uint8_t attributes,
                         DosStamp stamp) override {
    return CreateNamedEntry(key, name, HostNameOfDosName(name), attributes, stamp);
  }

  std::optional<std::string> LongName(std::uint32_t key, std::uint32_t slot) override {
    ListedEntry(key, slot);
    const FolderName& name = NameAt(key, slot);
    if (name.HostName == HostNameOfDosName(name.DosName))
      return std::nullopt;
    return name.HostName;
  }

  std::optional<std::uint32_t> FindLongName(std::uint32_t key, std::string_view longName) override {
    ReadDirectory(key);
    const FolderDirectory& directory = DirectoryAt(key);
    for (std::uint32_t slot = 0; slot < directory.Names.size(); ++slot) {
      if (directory.Names[slot].Present && directory.Names[slot].HostName == longName)
        return slot;
    }
    return std::nullopt;
  }

  DriveEntry CreateLongNamedEntry(std::uint32_t key, const PaddedName& name,
                                  std::string_view longName, std::uint8_t attributes,
                                  DosStamp stamp) override {
    if (longName.empty() || longName.size() > NAME_MAX || longName == "." || longName == ".." ||
        longName.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
      throw DosError{BadFileNameError, "", "a host folder cannot hold that name"};
    }
    return CreateNamedEntry(key, name, std::string(longName), attributes, stamp);
  }

  // A new entry under its DOS name and its host name.
  DriveEntry CreateNamedEntry(std::uint32_t key, const PaddedName& name,
                              const std::string& hostName, std::uint8_t attributes,
                              DosStamp stamp) {
    CheckWritable();
    ReadDirectory(key);
    FolderDirectory& directory = DirectoryAt(key);
    const int parent = DescriptorOf(key);
    FolderName record{hostName, name, 0, true, false};
    if ((attributes & DirectoryAttribute) != 0) {
      if (mkdirat(parent, hostName.c_str(), 0777) != 0)
        RaiseCreateError(errno);
      try {
        const HostEntryName made{parent, hostName, false};
        WriteEntryAttributes(made, IsVfat(key), 0, true, attributes);
        SetHostTime(parent, hostName, false, stamp);
      } catch (const DosError&) {
        unlinkat(parent, hostName.c_str(), AT_REMOVEDIR);
        throw;
      }
      struct stat status {};
      fstatat(parent, hostName.c_str(), &status, AT_SYMLINK_NOFOLLOW);
      record.ChildKey = AddDirectory(key, hostName, false, status);
      FolderDirectory& child = *directories_[record.ChildKey];
      child.NamesRead = true;
      child.Listing = std::make_unique<DriveDirectory>();
      child.ListingCurrent = true;
    } else {
      HostDescriptor file = NewUnnamedFile(parent);
      const bool unnamed = file.Valid();
      std::string temporary;
      if (!unnamed) {
        // A file system that cannot hold an unnamed file: the file is made
        // under its name, and taken away again when its attributes fail.
        file = HostDescriptor(openat(parent, hostName.c_str(),
                                     O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        if (!file.Valid())
          RaiseCreateError(errno);
      }
      try {
        // The mode the host gave the new file, which honours the umask.
        struct stat made {};
        if (fstat(file.Get(), &made) != 0)
          RaiseHostError(errno, "the new file cannot be read");
        PrepareFile(file.Get(), key, attributes, stamp, "", made.st_mode);
        if (unnamed)
          LinkUnnamedFile(file.Get(), parent, hostName, false);
      } catch (const DosError&) {
        if (!unnamed)
          unlinkat(parent, hostName.c_str(), 0);
        throw;
      }
    }
    SyncDirectory(parent);
    const std::uint32_t slot = static_cast<std::uint32_t>(directory.Names.size());
    directory.Names.push_back(record);
    struct stat status {};
    if (fstatat(parent, hostName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
      RaiseHostError(errno, "the new entry cannot be read back");
    const DriveEntry entry = EntryOf(key, slot, status, attributes);
    InsertDirectoryEntry(*directory.Listing, entry);
    return entry;
  }

  void SetEntryAttributes(std::uint32_t key, std::uint32_t slot, std::uint8_t attributes) override {
    CheckWritable();
    DriveEntry& entry = ListedEntry(key, slot);
    const FolderName& name = NameAt(key, slot);
    const int parent = DescriptorOf(key);
    const struct stat status = StatusOf(parent, name);
    const bool directory = IsDirectoryMode(status.st_mode);
    WriteEntryAttributes(HostEntryName{parent, name.HostName, name.ThroughLink}, IsVfat(key),
                         status.st_mode, directory, attributes, RecordChangeFor(attributes));
    entry.Attributes = attributes;
  }

  void SetEntryStamp(std::uint32_t key, std::uint32_t slot, DosStamp stamp) override {
    CheckWritable();
    DriveEntry& entry = ListedEntry(key, slot);
    const FolderName& name = NameAt(key, slot);
    const int parent = DescriptorOf(key);
    const std::optional<std::uint8_t> seen = AttributesBeforeTimeChange(key, slot);
    SetHostTime(parent, name.HostName, name.ThroughLink, stamp);
    if (seen)
      KeepRecordAfterTimeChange(key, slot, *seen);
    entry.WriteDate = stamp.Date;
    entry.WriteTime = stamp.Time;
  }

  void DeleteEntry(std::uint32_t key, std::uint32_t slot) override {
    CheckWritable();
    const DriveEntry entry = ListedEntry(key, slot);
    if ((entry.Attributes & DirectoryAttribute) != 0 && !ReadDirectory(entry.Key).Entries.empty())
      throw DosError{PathFileAccessError, "", "the directory is not empty"};
    FolderName& name = NameAt(key, slot);
    const int parent = DescriptorOf(key);
    // A link is taken away itself; what it points to stays.
    const bool directory = (entry.Attributes & DirectoryAttribute) != 0 && !name.ThroughLink;
    if (unlinkat(parent, name.HostName.c_str(), directory ? AT_REMOVEDIR : 0) != 0) {
      if (errno == ENOTEMPTY || errno == EEXIST) {
        throw DosError{PathFileAccessError, "",
                       "the folder holds host files that DOS does not see"};
      }
      RaiseHostError(errno, "the entry cannot be deleted");
    }
    SyncDirectory(parent);
    if (name.ChildKey != 0) {
      DirectoryAt(name.ChildKey).Removed = true;
      DropDescriptor(name.ChildKey);
    }
    name.Present = false;
    EraseDirectoryEntry(*DirectoryAt(key).Listing, slot);
  }

  std::unique_ptr<DriveFile> OpenFile(std::uint32_t key, std::uint32_t slot,
                                      FileOpening how) override {
    if (how != FileOpening::Read)
      CheckWritable();
    const DriveEntry& entry = ListedEntry(key, slot);
    const FolderName& name = NameAt(key, slot);
    if (how != FileOpening::Read && name.ThroughLink) {
      throw DosError{PermissionDeniedError, "",
                     "the file is a symbolic link of the host, which DOS does not write through"};
    }
    const int flags =
        O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (name.ThroughLink ? 0 : O_NOFOLLOW);
    HostDescriptor file(openat(DescriptorOf(key), name.HostName.c_str(), flags));
    if (!file.Valid())
      RaiseHostError(errno, "the file cannot be opened");
    struct stat status {};
    if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
      throw DosError{DeviceIoError, "", "the file is no longer a file of the host"};
    if (name.ThroughLink && !PathIsInside(PathOfDescriptor(file.Get()), rootPath_))
      throw DosError{FileNotFoundError, "", "the link now points out of the folder"};
    if (static_cast<std::uint64_t>(status.st_size) > UINT32_MAX)
      throw DosError{PermissionDeniedError, "", "the file is larger than DOS can hold (4 GiB)"};
    const DosStamp stamp = DosStampOfTime(status.st_mtim.tv_sec);
    const bool asListed = static_cast<std::uint64_t>(status.st_size) == entry.Size &&
                          stamp.Date == entry.WriteDate && stamp.Time == entry.WriteTime;
    return std::make_unique<FolderFile>(*this, key, slot, std::move(file), status, asListed,
                                        entry.Size, how);
  }

  std::optional<PaddedName> VolumeLabel() override { return std::nullopt; }
  std::optional<std::uint32_t> VolumeSerial() override { return std::nullopt; }

  void SetVolumeLabel(const std::optional<PaddedName>&) override {
    CheckWritable();
    throw DosError{PermissionDeniedError, "", "a folder drive has no volume label"};
  }

  DiskSpace FreeSpace() override {
    struct statvfs space {};
    if (fstatvfs(root_.Get(), &space) != 0)
      RaiseHostError(errno, "the free space cannot be read");
    // Clusters of at least the host's block, made larger until the counts
    // fit DOS's 32 bits.
    std::uint64_t clusterBytes = std::max<std::uint64_t>(space.f_frsize, 512);
    std::uint64_t total = std::uint64_t{space.f_blocks} * space.f_frsize / clusterBytes;
    while (total > UINT32_MAX && clusterBytes < (std::uint64_t{1} << 31)) {
      clusterBytes *= 2;
      total /= 2;
    }
    const std::uint64_t free = std::min<std::uint64_t>(
        std::uint64_t{space.f_bavail} * space.f_frsize / clusterBytes, UINT32_MAX);
    return DiskSpace{static_cast<std::uint32_t>(clusterBytes),
                     static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UINT32_MAX)),
                     static_cast<std::uint32_t>(free)};
  }

  // Each change reaches the host as it is made; files and directories are
  // synced as they are completed.
  void Flush() override {}

  void ForgetListing(std::uint32_t key) { DirectoryAt(key).ListingCurrent = false; }

  // What FolderFile needs of its drive.
  void CheckWritable() const {
    if (!writable_)
      throw DosError{PermissionDeniedError, "", "the volume is read-only"};
  }
  DriveEntry& ListedEntry(std::uint32_t key, std::uint32_t slot) {
    ReadDirectory(key);
    DriveEntry* entry = ChangeableEntryAtSlot(*DirectoryAt(key).Listing, slot);
    if (entry == nullptr)
      RaiseDosError(FileNotFoundError, "");
    return *entry;
  }
  FolderName& NameAt(std::uint32_t key, std::uint32_t slot) {
    FolderDirectory& directory = DirectoryAt(key);
    if (slot >= directory.Names.size() || !directory.Names[slot].Present)
      RaiseDosError(FileNotFoundError, "");
    return directory.Names[slot];
  }
  int DescriptorOf(std::uint32_t key);
  // Keeps descriptor open as the one of the directory at key, used last.
  void KeepDescriptor(std::uint32_t key, HostDescriptor descriptor);
  bool IsVfat(std::uint32_t key) {
    DescriptorOf(key);
    return DirectoryAt(key).Vfat;
  }

  // True when the files of the directory at key keep backup records: not
  // in the emulators' view, nor on vfat, whose kernel keeps the archive bit
  // itself.
  bool KeepsBackupRecords(std::uint32_t key) { return backupRecords_ && !IsVfat(key); }

  // What a write of a file's attribute byte does to its backup record: a
  // file marked backed up is recorded as it is now, a file marked changed
  // loses its record (after the byte that says so is written).
  BackupRecordChange RecordChangeFor(std::uint8_t attributes) const {
    if (!backupRecords_)
      return BackupRecordChange::Keep;
    return (attributes & ArchiveAttribute) != 0 ? BackupRecordChange::Remove
                                                : BackupRecordChange::Record;
  }

  // Before DOS sets a file's date and time, which moves its modification
  // time away from its record: the attribute byte DOS sees of it now, read
  // afresh; nothing for a directory, or where no records are kept.
  std::optional<std::uint8_t> AttributesBeforeTimeChange(std::uint32_t key, std::uint32_t slot) {
    if (!KeepsBackupRecords(key))
      return std::nullopt;
    const FolderName& name = NameAt(key, slot);
    const struct stat status = StatusOf(DescriptorOf(key), name);
    if (!S_ISREG(status.st_mode))
      return std::nullopt;
    return EntryOf(key, slot, status, std::nullopt).Attributes;
  }

  // After it: setting a date marks no file changed, so a file DOS saw as
  // backed up is recorded with its new time; one it saw as changed keeps
  // that in its attribute byte, since its record goes.
  void KeepRecordAfterTimeChange(std::uint32_t key, std::uint32_t slot, std::uint8_t seen) {
    const FolderName& name = NameAt(key, slot);
    const int parent = DescriptorOf(key);
    const struct stat status = StatusOf(parent, name);
    WriteEntryAttributes(HostEntryName{parent, name.HostName, name.ThroughLink}, false,
                         status.st_mode, false, seen, RecordChangeFor(seen));
  }

  // A new file in the directory with no name yet, or an invalid descriptor
  // when the host's file system cannot make one.
  HostDescriptor NewUnnamedFile(int parent) {
    return HostDescriptor(openat(parent, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0666));
  }

  // Gives an unnamed file name in the directory: a new name (which must
  // not exist), or in place of an existing file in one rename.
  void LinkUnnamedFile(int file, int parent, const std::string& name, bool replacing) {
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    const std::string linkName = replacing ? TemporaryName() : name;
    if (linkat(AT_FDCWD, self.c_str(), parent, linkName.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
        linkat(file, "", parent, linkName.c_str(), AT_EMPTY_PATH) != 0) {
      if (!replacing)
        RaiseCreateError(errno);
      RaiseHostError(errno, "the new content cannot be given its name");
    }
    if (replacing && renameat(parent, linkName.c_str(), parent, name.c_str()) != 0) {
      const int error = errno;
      unlinkat(parent, linkName.c_str(), 0);
      RaiseHostError(error, "the new content cannot take the file's place");
    }
  }

  // Gives a file that has no name yet (or a temporary one) its mode, DOS
  // attributes and date, and puts it on the disk. A file given without the
  // archive bit is recorded as backed up with the time it is given: it
  // keeps its inode when it takes its name.
  void PrepareFile(int file, std::uint32_t key, std::uint8_t attributes, DosStamp stamp,
                   std::string_view previousAttribute, unsigned mode) {
    // On vfat the kernel's attribute byte holds read-only itself, and a
    // mode it cannot store is refused.
    const bool vfat = IsVfat(key);
    const unsigned wanted =
        (attributes & ReadOnlyAttribute) != 0 ? mode & ~WritePermissions : mode | S_IWUSR;
    if (!vfat && fchmod(file, wanted & 07777) != 0)
      RaiseHostError(errno, "the file's mode cannot be set");
    const struct timespec modified = TimeOfDosStamp(stamp);
    std::string record;
    if (KeepsBackupRecords(key) && (attributes & ArchiveAttribute) == 0) {
      struct stat status {};
      if (fstat(file, &status) != 0)
        RaiseHostError(errno, "the new file cannot be read");
      status.st_mtim = modified;
      record = BackupRecordText(RecordedFileOf(status));
    }
    WriteNewFileAttributes(file, vfat, attributes, previousAttribute, record);
    const struct timespec times[2] = {{0, UTIME_NOW}, modified};
    if (futimens(file, times) != 0)
      RaiseHostError(errno, "the file's date cannot be set");
    if (fsync(file) != 0)
      RaiseHostError(errno, "the file cannot be written");
  }

  std::string TemporaryName() {
    return ".stashfix-" + std::to_string(getpid()) + "-" + std::to_string(++temporaries_) + ".tmp";
  }

  void SyncDirectory(int descriptor) { fsync(descriptor); }

  // After Close made a file's new content its own: the listing's entry.
  void NoteClosedFile(std::uint32_t key, std::uint32_t slot, std::uint8_t attributes) {
    DriveEntry& entry = ListedEntry(key, slot);
    const FolderName& name = NameAt(key, slot);
    const struct stat status = StatusOf(DescriptorOf(key), name);
    entry = EntryOf(key, slot, status, attributes);
  }

  void SetHostTime(int parent, const std::string& name, bool throughLink, DosStamp stamp) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, TimeOfDosStamp(stamp)};
    if (utimensat(parent, name.c_str(), times, throughLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
      RaiseHostError(errno, "the date and time cannot be set");
  }

  struct stat StatusOf(int parent, const FolderName& name) {
    struct stat status {};
    if (fstatat(parent, name.HostName.c_str(), &status,
                name.ThroughLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
      RaiseHostError(errno, "the entry cannot be read");
    }
    return status;
  }

 private:
  FolderDirectory& DirectoryAt(std::uint32_t key) {
    if (key >= directories_.size() || !directories_[key] || directories_[key]->Removed)
      RaiseDosError(PathNotFoundError, "");
    return *directories_[key];
  }

  [[noreturn]] static void RaiseCreateError(int error) {
    if (error == EEXIST) {
      throw DosError{PermissionDeniedError, "",
                     "the folder holds something of that name that DOS does not see"};
    }
    RaiseHostError(error, "the entry cannot be made");
  }

  std::uint32_t AddDirectory(std::uint32_t parent, const std::string& name, bool throughLink,
                             const struct stat& status) {
    auto directory = std::make_unique<FolderDirectory>();
    directory->ParentKey = parent;
    directory->HostName = name;
    directory->ThroughLink = throughLink;
    directory->Device = status.st_dev;
    directory->Inode = status.st_ino;
    directories_.push_back(std::move(directory));
    return static_cast<std::uint32_t>(directories_.size() - 1);
  }

  // True when the directory at key, or one above it, is this host directory.
  bool IsOnTheWay(std::uint32_t key, const struct stat& status) const {
    for (std::uint32_t at = key; at != 0; at = directories_[at]->ParentKey) {
      if (directories_[at]->Device == status.st_dev && directories_[at]->Inode == status.st_ino)
        return true;
    }
    return false;
  }

  // The entry of the listing for a name and what the host says of it.
  // stored is the entry's stored attribute byte (nothing inside when it has
  // none) when it is known already, or nothing to have it read now.
  // A file whose byte has the archive bit clear and whose backup record
  // (record, when it was read with the status) no longer describes it gets
  // the archive bit: a program of the host changed it since.
  DriveEntry EntryOf(std::uint32_t key, std::uint32_t slot, const struct stat& status,
                     std::optional<std::optional<std::uint8_t>> stored,
                     std::optional<std::optional<std::string>> record = std::nullopt) {
    const FolderName& name = directories_[key]->Names[slot];
    const bool directory = IsDirectoryMode(status.st_mode);
    if (!stored) {
      stored.emplace(ReadStoredAttributes(
          HostEntryName{DescriptorOf(key), name.HostName, name.ThroughLink}, IsVfat(key)));
    }
    const std::optional<std::uint8_t> attributes = *stored;
    DriveEntry entry;
    entry.StoredName = name.DosName;
    entry.MatchName = MatchNameOf(name.DosName);
    entry.Attributes = HostEntryAttributes(directory, (status.st_mode & S_IWUSR) != 0, attributes);
    if (!directory && (entry.Attributes & ArchiveAttribute) == 0 && KeepsBackupRecords(key)) {
      if (!record) {
        record.emplace(ReadEntryAttributeValue(
            HostEntryName{DescriptorOf(key), name.HostName, name.ThroughLink},
            BackupRecordAttribute));
      }
      if (*record && !BackupRecordMatches(**record, RecordedFileOf(status)))
        entry.Attributes |= ArchiveAttribute;
    }
    entry.Key = name.ChildKey;
    entry.Size = directory ? 0
                           : static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                 static_cast<std::uint64_t>(status.st_size), UINT32_MAX));
    const DosStamp stamp = DosStampOfTime(status.st_mtim.tv_sec);
    entry.WriteDate = stamp.Date;
    entry.WriteTime = stamp.Time;
    entry.Slot = slot;
    return entry;
  }

  // The items of the directory at key: as read ahead, or read now.
  std::vector<HostItem> ReadItems(std::uint32_t key) {
    FolderDirectory& directory = *directories_[key];
    if (readAhead_ && !directory.NamesRead) {
      if (std::optional<FolderRead> read = readAhead_->Take(key)) {
        directory.Vfat = read->Vfat;
        KeepDescriptor(key, std::move(read->Directory));
        return std::move(read->Items);
      }
    }
    const int descriptor = DescriptorOf(key);
    std::vector<HostItem> items;
    if (const int error = ReadFolderItems(descriptor, DirectoryAt(key).Vfat, backupRecords_,
                                          rootPath_, items, false))
      RaiseUnreadable(error);
    return items;
  }

  [[noreturn]] static void RaiseUnreadable(int error) {
    if (error == EACCES || error == EPERM)
      throw DosError{DeviceIoError, "", "the folder cannot be read (permission denied)"};
    RaiseHostError(error == ENOENT ? EIO : error, "the folder cannot be read");
  }

  // Reads the directory at key from the host into its listing. The names
  // seen before keep their slots and DOS names; new ones get theirs after
  // them, in the order of their bytes.
  void ReadListing(std::uint32_t key) {
    std::vector<HostItem> items = ReadItems(key);
    FolderDirectory& directory = *directories_[key];
    // A directory whose device and inode are those of one on the way to it
    // is left out, so that a walk never loops.
    std::erase_if(items, [&](const HostItem& item) {
      return S_ISDIR(item.Status.st_mode) && IsOnTheWay(key, item.Status);
    });
    constexpr std::size_t none = SIZE_MAX;
    // The item of each slot, and whether each item has a slot already.
    std::vector<std::size_t> itemOfSlot(directory.Names.size(), none);
    std::vector<bool> known(items.size(), false);
    DosNameSet taken;
    if (directory.NamesRead) {
      std::unordered_map<std::string_view, std::size_t> itemOf;
      for (std::size_t i = 0; i < items.size(); ++i)
        itemOf.emplace(items[i].Name, i);
      for (std::uint32_t slot = 0; slot < directory.Names.size(); ++slot) {
        FolderName& name = directory.Names[slot];
        if (!name.Present)
          continue;
        const auto found = itemOf.find(name.HostName);
        if (found == itemOf.end()) {
          // Gone from the host.
          name.Present = false;
          if (name.ChildKey != 0)
            DropDescriptor(name.ChildKey);
          continue;
        }
        itemOfSlot[slot] = found->second;
        known[found->second] = true;
        taken.Add(name.DosName);
      }
    }
    std::vector<std::string> newNames;
    std::vector<std::size_t> newItems;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!known[i]) {
        newNames.push_back(items[i].Name);
        newItems.push_back(i);
      }
    }
    const std::vector<std::optional<PaddedName>> dosNames = AssignDosNames(newNames, taken);
    for (std::size_t n = 0; n < newItems.size(); ++n) {
      if (!dosNames[n])
        continue;
      const HostItem& item = items[newItems[n]];
      directory.Names.push_back(FolderName{item.Name, *dosNames[n], 0, true, item.ThroughLink});
      itemOfSlot.push_back(newItems[n]);
    }
    directory.NamesRead = true;

    DriveDirectory& listing = *directory.Listing;
    listing.Entries.clear();
    listing.SortedByName.clear();
    for (std::uint32_t slot = 0; slot < itemOfSlot.size(); ++slot) {
      if (itemOfSlot[slot] == none)
        continue;
      const HostItem& item = items[itemOfSlot[slot]];
      if (IsDirectoryMode(item.Status.st_mode) && directory.Names[slot].ChildKey == 0) {
        // directories_ may grow here; the record at key stays where it is.
        directory.Names[slot].ChildKey =
            AddDirectory(key, item.Name, item.ThroughLink, item.Status);
      }
      std::optional<std::optional<std::uint8_t>> stored;
      if (item.AttributesRead)
        stored.emplace(item.Stored);
      std::optional<std::optional<std::string>> record;
      if (item.RecordRead)
        record.emplace(item.Record);
      listing.Entries.push_back(EntryOf(key, slot, item.Status, stored, record));
    }
    IndexDirectoryByName(listing);
  }

  void DropDescriptor(std::uint32_t key) {
    for (auto at = descriptors_.begin(); at != descriptors_.end(); ++at) {
      if (at->first == key) {
        descriptors_.erase(at);
        return;
      }
    }
  }

  friend class FolderFile;

  HostDescriptor root_;
  std::string rootPath_;
  bool writable_ = false;
  bool backupRecords_ = true;                                  // false in the emulators' view
  std::vector<std::unique_ptr<FolderDirectory>> directories_;  // by key; 0 is no directory
  // The descriptors kept open, the one used last first.
  std::vector<std::pair<std::uint32_t, HostDescriptor>> descriptors_;
  // A drive that is only read reads directories ahead when told which.
  std::unique_ptr<FolderReadAhead> readAhead_;
  std::uint32_t aheadParentKey_ = 0;
  std::shared_ptr<HostDescriptor> aheadParent_;
  std::uint64_t temporaries_ = 0;
};

int HostFolderDrive::DescriptorOf(std::uint32_t key) {
  if (key == RootFolderKey)
    return root_.Get();
  for (std::size_t i = 0; i < descriptors_.size(); ++i) {
    if (descriptors_[i].first == key) {
      if (i > 0)
        std::rotate(descriptors_.begin(), descriptors_.begin() + static_cast<std::ptrdiff_t>(i),
                    descriptors_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return descriptors_.front().second.Get();
    }
  }
  FolderDirectory& directory = DirectoryAt(key);
  const int parent = DescriptorOf(directory.ParentKey);
  const int flags =
      O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (directory.ThroughLink ? 0 : O_NOFOLLOW);
  HostDescriptor opened(openat(parent, directory.HostName.c_str(), flags));
  if (!opened.Valid()) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
      throw DosError{PathNotFoundError, "", "the folder is gone from the host"};
    RaiseUnreadable(errno);
  }
  if (directory.ThroughLink && !PathIsInside(PathOfDescriptor(opened.Get()), rootPath_))
    throw DosError{PathNotFoundError, "", "the link now points out of the folder"};
  directory.Vfat = IsVfatDirectory(opened.Get());
  KeepDescriptor(key, std::move(opened));
  return descriptors_.front().second.Get();
}

void HostFolderDrive::KeepDescriptor(std::uint32_t key, HostDescriptor descriptor) {
  if (descriptors_.size() >= KeptDescriptors)
    descriptors_.pop_back();
  descriptors_.insert(descriptors_.begin(), {key, std::move(descriptor)});
}

FolderFile::~FolderFile() {
  // A file left without Close: its new content is dropped, and nothing changes.
  if (!work_.Valid() || workName_.empty())
    return;
  try {
    unlinkat(drive_.DescriptorOf(directory_), workName_.c_str(), 0);
  } catch (const DosError&) {
    // The directory cannot be reached any more: the temporary file stays.
  }
}

std::size_t FolderFile::Read(std::uint32_t position, std::uint8_t* out, std::size_t length) {
  if (position >= bytes_)
    return 0;
  const std::size_t count = std::min<std::size_t>(length, bytes_ - position);
  const int source = work_.Valid() ? work_.Get() : original_.Get();
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got =
        pread(source, out + done, count - done, static_cast<off_t>(position + done));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      RaiseHostError(errno, "the file cannot be read");
    if (got == 0)
      break;  // cut short on the host meanwhile: it ends where it now ends
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool FolderFile::ChangedOnDisk() {
  if (!asListed_)
    return true;
  struct stat now {};
  if (fstat(original_.Get(), &now) != 0 || now.st_size != opened_.st_size ||
      now.st_mtim.tv_sec != opened_.st_mtim.tv_sec ||
      now.st_mtim.tv_nsec != opened_.st_mtim.tv_nsec) {
    return true;
  }
  // The name may stand for another file by now: one saved in its place by a
  // rename, as editors save.
  try {
    const struct stat named =
        drive_.StatusOf(drive_.DescriptorOf(directory_), drive_.NameAt(directory_, slot_));
    return named.st_dev != opened_.st_dev || named.st_ino != opened_.st_ino;
  } catch (const DosError&) {
    return true;  // gone from the host
  }
}

void FolderFile::MakeWorkFile() {
  if (work_.Valid())
    return;
  const int parent = drive_.DescriptorOf(directory_);
  work_ = drive_.NewUnnamedFile(parent);
  if (!work_.Valid()) {
    workName_ = drive_.TemporaryName();
    work_ = HostDescriptor(
        openat(parent, workName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
    if (!work_.Valid()) {
      workName_.clear();
      RaiseHostError(errno, "the file cannot be written");
    }
  }
  if (how_ == FileOpening::Replace || bytes_ == 0)
    return;
  // The old content first, so that the file changes where it is written.
  std::vector<std::uint8_t> buffer(1 << 16);
  for (std::uint32_t at = 0; at < bytes_;) {
    const std::size_t piece = std::min<std::size_t>(buffer.size(), bytes_ - at);
    const ssize_t got = pread(original_.Get(), buffer.data(), piece, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      RaiseHostError(errno, "the file cannot be read");
    if (got == 0) {
      // Cut short on the host meanwhile: the file is what is left of it.
      bytes_ = at;
      break;
    }
    const ssize_t put =
        pwrite(work_.Get(), buffer.data(), static_cast<std::size_t>(got), static_cast<off_t>(at));
    if (put != got)
      RaiseHostError(put < 0 ? errno : ENOSPC, "the file cannot be written");
    at += static_cast<std::uint32_t>(got);
  }
  if (ftruncate(work_.Get(), bytes_) != 0)
    RaiseHostError(errno, "the file cannot be written");
}

void FolderFile::Write(std::uint32_t position, const std::uint8_t* data, std::size_t length) {
  drive_.CheckWritable();
  if (how_ == FileOpening::Read)
    RaiseDosError(BadFileModeError, "");
  if (std::uint64_t{position} + length > UINT32_MAX)
    throw DosError{DiskFullError, "", "a DOS file holds less than 4 GiB"};
  MakeWorkFile();
  // Any write, of nothing too, makes the file one that was written.
  changed_ = true;
  if (position > bytes_ && ftruncate(work_.Get(), position) != 0)
    RaiseHostError(errno, "the file cannot be written");
  bytes_ = std::max(bytes_, position);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t put =
        pwrite(work_.Get(), data + done, length - done, static_cast<off_t>(position + done));
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0) {
      const int error = put < 0 ? errno : ENOSPC;
      bytes_ = std::max<std::uint32_t>(bytes_, position + static_cast<std::uint32_t>(done));
      if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        throw DosError{DiskFullError, "", HostSpaceMessage(error, drive_.RootPath())};
      RaiseHostError(error, "the file cannot be written");
    }
    done += static_cast<std::size_t>(put);
  }
  bytes_ = std::max<std::uint32_t>(bytes_, position + static_cast<std::uint32_t>(length));
}

void FolderFile::Truncate(std::uint32_t size) {
  drive_.CheckWritable();
  if (how_ == FileOpening::Read)
    RaiseDosError(BadFileModeError, "");
  if (size >= bytes_)
    return;
  MakeWorkFile();
  if (ftruncate(work_.Get(), size) != 0)
    RaiseHostError(errno, "the file cannot be cut short");
  bytes_ = size;
  changed_ = true;
}

void FolderFile::Close() {
  if (closed_)
    return;
  closed_ = true;
  if (!changed_ && !stamp_ && !attributes_)
    return;
  drive_.CheckWritable();
  const DriveEntry entry = drive_.ListedEntry(directory_, slot_);
  const FolderName name = drive_.NameAt(directory_, slot_);
  const int parent = drive_.DescriptorOf(directory_);
  std::uint8_t attributes = attributes_.value_or(entry.Attributes);
  if (!changed_) {
    // A new date moves the file away from its backup record: what DOS sees
    // of it is read first, and its record follows the time (or goes, the
    // archive bit then kept in the byte) as for SetEntryStamp.
    const std::optional<std::uint8_t> seen =
        stamp_ ? drive_.AttributesBeforeTimeChange(directory_, slot_) : std::nullopt;
    if (seen && !attributes_)
      attributes = *seen;
    if (stamp_)
      drive_.SetHostTime(parent, name.HostName, name.ThroughLink, *stamp_);
    if (attributes != entry.Attributes || seen) {
      const struct stat status = drive_.StatusOf(parent, name);
      WriteEntryAttributes(HostEntryName{parent, name.HostName, name.ThroughLink},
                           drive_.IsVfat(directory_), status.st_mode, false, attributes,
                           drive_.RecordChangeFor(attributes));
    }
    drive_.NoteClosedFile(directory_, slot_, attributes);
    return;
  }
  if (!attributes_)
    attributes |= ArchiveAttribute;
  MakeWorkFile();
  struct stat old {};
  if (fstat(original_.Get(), &old) != 0)
    RaiseHostError(errno, "the file cannot be read");
  if (geteuid() == 0) {
    // The new content keeps the old one's owner where the process may give it.
    [[maybe_unused]] const int owned = fchown(work_.Get(), old.st_uid, old.st_gid);
  }
  // And its other extended attributes; user.DOSATTRIB is written below.
  CopyOtherExtendedAttributes(original_.Get(), work_.Get());
  drive_.PrepareFile(work_.Get(), directory_, attributes, stamp_.value_or(CurrentDosStamp()),
                     StoredAttributeText(original_.Get()), old.st_mode);
  if (workName_.empty()) {
    drive_.LinkUnnamedFile(work_.Get(), parent, name.HostName, true);
  } else if (renameat(parent, workName_.c_str(), parent, name.HostName.c_str()) != 0) {
    RaiseHostError(errno, "the new content cannot take the file's place");
  } else {
    workName_.clear();
  }
  drive_.SyncDirectory(parent);
  original_ = std::move(work_);
  drive_.NoteClosedFile(directory_, slot_, attributes);
}

void FolderFile::Abandon() {
  if (closed_)
    return;
  closed_ = true;
  // The new content was never given the file's name: dropped, it leaves
  // the host file as it was.
  if (work_.Valid() && !workName_.empty()) {
    try {
      unlinkat(drive_.DescriptorOf(directory_), workName_.c_str(), 0);
    } catch (const DosError&) {
      // The directory cannot be reached any more: the temporary file stays.
    }
    workName_.clear();
  }
  work_.Reset();
}

HostFolderDrive* FolderDriveOf(DriveVolume* volume) {
  return dynamic_cast<HostFolderDrive*>(volume);
}

}  // namespace

std::unique_ptr<DriveVolume> OpenFolderDrive(const std::string& path, bool writable,
                                             bool backupRecords) {
  HostDescriptor root(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
  if (!root.Valid()) {
    switch (errno) {
      case ENOENT:
        throw DosError{DiskNotReadyError, "", "no such folder"};
      case EACCES:
      case EPERM:
        throw DosError{DiskNotReadyError, "", "the folder cannot be read (permission denied)"};
      default:
        RaiseHostError(errno, "the folder cannot be opened");
    }
  }
  const std::string rootPath = PathOfDescriptor(root.Get());
  if (rootPath.empty())
    throw DosError{DiskNotReadyError, "", "the folder's place cannot be read from /proc"};
  struct statvfs space {};
  const bool readOnlyMount = fstatvfs(root.Get(), &space) == 0 && (space.f_flag & ST_RDONLY) != 0;
  return std::make_unique<HostFolderDrive>(std::move(root), rootPath, writable && !readOnlyMount,
                                           backupRecords);
}

std::string FolderDrivePath(const DriveVolume& volume) {
  const auto* folder = dynamic_cast<const HostFolderDrive*>(&volume);
  return folder == nullptr ? "" : folder->RootPath();
}

std::optional<std::string> FolderAliasedHostName(DriveVolume& volume, std::uint32_t key,
                                                 std::uint32_t slot) {
  HostFolderDrive* folder = FolderDriveOf(&volume);
  if (folder == nullptr)
    return std::nullopt;
  const FolderName& name = folder->NameAt(key, slot);
  if (!IsAliasOf(name.DosName, name.HostName))
    return std::nullopt;
  return name.HostName;
}

void ForgetFolderListing(DriveVolume& volume, std::uint32_t key) {
  if (HostFolderDrive* folder = FolderDriveOf(&volume))
    folder->ForgetListing(key);
}

}  // namespace stashfix::host
