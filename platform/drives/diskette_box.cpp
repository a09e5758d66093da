#include "platform/drives/diskette_box.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/core/dos_error.h"
#include "platform/core/host_errors.h"
#include "platform/core/host_paths.h"

namespace stashfix::drives {

namespace {

constexpr const char* NoteAttribute = "user.stashfix.note";
// A note is a few words; anything longer is no note of ours.
constexpr std::size_t MostNoteBytes = 256;

[[noreturn]] void RaiseBoxError(int number, const std::string& message) {
  throw DosError{number, "", message};
}

// Makes folder and the folders above it that are missing.
void MakeFolder(const std::string& folder) {
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/')
      continue;
    const std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
      RaiseBoxError(PathNotFoundError,
                    std::string("the folder cannot be made (") + std::strerror(errno) + ")");
  }
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0)
    RaiseBoxError(PathNotFoundError,
                  std::string("the folder cannot be made (") + std::strerror(errno) + ")");
  if (!S_ISDIR(status.st_mode))
    RaiseBoxError(PathNotFoundError, "is a file, not a folder");
}

// The host's error when a file cannot be made in folder, or 0 when one can:
// the permission bits alone do not tell (root passes them, a read-only mount
// does not). The probe's name is the process's own, so that two programs
// probing one folder at once do not meet.
int WriteProbeError(const std::string& folder) {
  const std::string probe = folder + "/.stashfix-write-test-" + std::to_string(getpid());
  const int descriptor = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0)
    return errno == EEXIST ? 0 : errno;
  close(descriptor);
  unlink(probe.c_str());
  return 0;
}

// True when the folder takes files; false when it is write-protected (its
// permissions, a read-only mount). A full host disk does not make a box
// write-protected: what it holds can still be read, and a new diskette
// says the disk is full. Throws DosError 70 for any other failure.
bool FolderTakesFiles(const std::string& folder) {
  switch (const int error = WriteProbeError(folder)) {
    case 0:
    case ENOSPC:
    case EDQUOT:
      return true;
    case EACCES:
    case EPERM:
    case EROFS:
      return false;
    default:
      RaiseBoxError(PermissionDeniedError,
                    std::string("the folder cannot be written (") + std::strerror(error) + ")");
  }
}

// Locks the box's folder against other programs.
void LockBoxFolder(DisketteBox& box, HostLockMode mode) {
  const int folder = open(box.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0)
    RaiseBoxError(PathNotFoundError,
                  std::string("the folder cannot be read (") + std::strerror(errno) + ")");
  const int error = LockHostFile(box.Lock, folder, mode);
  close(folder);
  if (error == EWOULDBLOCK)
    RaiseBoxError(PermissionDeniedError, "the diskette box is in use by another program");
  if (error != 0 && mode == HostLockMode::Exclusive) {
    RaiseBoxError(PermissionDeniedError,
                  std::string("the diskette box cannot be locked against other programs (") +
                      std::strerror(error) + ")");
  }
}

// The same asked without writing: the permissions, and a read-only mount,
// as access(2) reports them. A folder that is missing could be made when
// the nearest folder above it that exists could take it.
void CheckCouldBeWritten(const std::string& folder) {
  struct stat status {};
  if (stat(folder.c_str(), &status) == 0) {
    if (!S_ISDIR(status.st_mode))
      RaiseBoxError(PathNotFoundError, "is a file, not a folder");
    if (access(folder.c_str(), W_OK | X_OK) != 0)
      RaiseBoxError(PermissionDeniedError,
                    std::string("the folder cannot be written (") + std::strerror(errno) + ")");
    return;
  }
  std::string above = folder;
  for (;;) {
    const std::size_t slash = above.find_last_of('/');
    above = slash == std::string::npos ? "." : slash == 0 ? "/" : above.substr(0, slash);
    if (stat(above.c_str(), &status) == 0)
      break;
    if (above == "." || above == "/")
      RaiseBoxError(PathNotFoundError,
                    std::string("the folder cannot be made (") + std::strerror(errno) + ")");
  }
  if (!S_ISDIR(status.st_mode))
    RaiseBoxError(PathNotFoundError,
                  std::string("the folder cannot be made (") + std::strerror(ENOTDIR) + ")");
  if (access(above.c_str(), W_OK | X_OK) != 0)
    RaiseBoxError(PathNotFoundError,
                  std::string("the folder cannot be made (") + std::strerror(errno) + ")");
}

// The number of a DISKnnnn.IMG name, or 0.
int ImageNumberOf(const char* name) {
  if (std::strlen(name) != 12 || std::strncmp(name, "DISK", 4) != 0 ||
      std::strcmp(name + 8, ".IMG") != 0) {
    return 0;
  }
  int number = 0;
  for (int i = 4; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9')
      return 0;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

// A new image that the host would not make: a full disk and a file size
// limit are a full disk (61), and say so; anything else 70.
[[noreturn]] void RaiseImageNotMade(const DisketteBox& box, int number, int error) {
  const std::string full =
      HostSpaceMessage(error, FolderOfHostPath(DisketteImagePath(box, number)));
  if (!full.empty())
    RaiseBoxError(DiskFullError, DisketteImageFileName(number) + " cannot be made: " + full);
  RaiseBoxError(PermissionDeniedError,
                DisketteImageFileName(number) + " cannot be made (" + std::strerror(error) + ")");
}

bool PathIsFolder(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

DisketteBox OpenDisketteBox(const std::string& folder, bool forWriting) {
  if (folder.empty())
    RaiseBoxError(PathNotFoundError, "the folder name is empty");
  DisketteBox box;
  box.Folder = folder;
  if (forWriting) {
    MakeFolder(folder);
    box.Writable = FolderTakesFiles(folder);
  } else {
    CheckCouldBeWritten(folder);
  }
  box.HostFolder = ResolvedHostPath(folder);
  if (!forWriting && !PathIsFolder(folder))
    return box;
  LockBoxFolder(box, box.Writable ? HostLockMode::Exclusive : HostLockMode::Shared);
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr)
    RaiseBoxError(PathNotFoundError,
                  std::string("the folder cannot be read (") + std::strerror(errno) + ")");
  std::set<int> numbers;
  while (const dirent* entry = readdir(listing)) {
    if (const int number = ImageNumberOf(entry->d_name); number > 0)
      numbers.insert(number);
  }
  closedir(listing);
  for (int number : numbers) {
    if (number != box.Count + 1)
      RaiseBoxError(DeviceIoError, DisketteImageFileName(box.Count + 1) +
                                       " is missing (the images are numbered from " +
                                       DisketteImageFileName(1) + " on, without a gap)");
    box.Count = number;
  }
  return box;
}

bool BoxHoldsHostFile(const DisketteBox& box, const std::string& hostPath, const FileFacts& facts) {
  if (PathIsInside(hostPath, box.HostFolder))
    return true;
  if (facts.Type == FileType::Missing || facts.Type == FileType::Unknown)
    return false;
  for (int number = 1; number <= box.Count; ++number) {
    const FileFacts image = FileFactsAt(DisketteImagePath(box, number));
    if (image.Type == facts.Type && image.Device == facts.Device && image.Inode == facts.Inode)
      return true;
  }
  return false;
}

std::string WriteProtectedBoxText(const DisketteBox& box) {
  return "the diskette box is write-protected (its folder " + box.HostFolder +
         " cannot be written)";
}

std::string DisketteImageFileName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "DISK%04d.IMG", number % 10000);
  return name;
}

std::string DisketteImagePath(const DisketteBox& box, int number) {
  return box.Folder + "/" + DisketteImageFileName(number);
}

std::string ReadDisketteNote(const DisketteBox& box, int number) {
  char value[MostNoteBytes];
  const std::string path = DisketteImagePath(box, number);
  const ssize_t got = getxattr(path.c_str(), NoteAttribute, value, sizeof value);
  if (got <= 0)
    return "";
  return std::string(value, static_cast<std::size_t>(got));
}

bool WriteDisketteNote(const DisketteBox& box, int number, const std::string& note) {
  if (!box.Writable || note.size() > MostNoteBytes)
    return false;
  const std::string path = DisketteImagePath(box, number);
  return setxattr(path.c_str(), NoteAttribute, note.data(), note.size(), 0) == 0;
}

int AddBlankDiskette(DisketteBox& box) {
  if (box.Count >= MaxDisketteCount)
    RaiseBoxError(TooManyFilesError, "the box holds as many diskettes as it can");
  if (!box.Writable)
    RaiseBoxError(PermissionDeniedError, WriteProtectedBoxText(box));
  const int number = box.Count + 1;
  const std::string path = DisketteImagePath(box, number);
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // A program that does not lock the box added the image meanwhile.
  if (descriptor < 0 && errno == EEXIST) {
    RaiseBoxError(PermissionDeniedError, "the diskette box is in use by another program (" +
                                             DisketteImageFileName(number) +
                                             " was made meanwhile)");
  }
  if (descriptor < 0)
    RaiseImageNotMade(box, number, errno);
  const bool sized = ftruncate(descriptor, static_cast<off_t>(BlankDisketteBytes)) == 0;
  const int error = errno;
  close(descriptor);
  if (!sized) {
    // Nothing was written to it: the box is left as it was.
    unlink(path.c_str());
    RaiseImageNotMade(box, number, error);
  }
  box.Count = number;
  return number;
}

bool DisketteIsBlank(const DisketteBox& box, int number) {
  const int descriptor = open(DisketteImagePath(box, number).c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return false;
  struct stat status {};
  bool blank = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
               static_cast<unsigned long long>(status.st_size) <= BlankDisketteBytes;
  char buffer[65536];
  for (ssize_t got = 0; blank && (got = read(descriptor, buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      blank = errno == EINTR;
      continue;
    }
    for (ssize_t i = 0; i < got && blank; ++i)
      blank = buffer[i] == 0;
  }
  close(descriptor);
  return blank;
}

void RemoveLastDiskette(DisketteBox& box) {
  if (box.Count < 1)
    return;
  if (unlink(DisketteImagePath(box, box.Count).c_str()) != 0 && errno != ENOENT)
    RaiseBoxError(PermissionDeniedError, DisketteImageFileName(box.Count) + " cannot be removed (" +
                                             std::strerror(errno) + ")");
  --box.Count;
}

}  // namespace stashfix::drives
