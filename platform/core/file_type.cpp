/*
 * Turns the result of stat or fstat into a kind of object with its device and inode numbers. Both
 * look-ups pass through FactsOf and report a failed call as a type with both numbers 0 instead of
 * throwing. PathExists rests on the look-up by path.
 */
#include "platform/core/file_type.h"

#include <sys/stat.h>

#include <cerrno>

namespace stashfix::core {

namespace {

FileType TypeOfMode(mode_t mode) {
  if (S_ISREG(mode))
    return FileType::RegularFile;
  if (S_ISDIR(mode))
    return FileType::Folder;
  if (S_ISCHR(mode))
    return FileType::CharacterDevice;
  if (S_ISBLK(mode))
    return FileType::BlockDevice;
  if (S_ISFIFO(mode))
    return FileType::NamedPipe;
  if (S_ISSOCK(mode))
    return FileType::Socket;
  return FileType::Unknown;
}

FileFacts FactsOf(const struct stat& status) {
  return FileFacts{TypeOfMode(status.st_mode), static_cast<std::uint64_t>(status.st_dev),
                   static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

FileFacts FileFactsAt(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    // ENOTDIR means that a name before the last is no folder, as in "notes.txt/a" when notes.txt
    // is a file, so nothing can stand there.
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    return FileFacts{missing ? FileType::Missing : FileType::Unknown, 0, 0};
  }
  return FactsOf(status);
}

FileFacts FileFactsOf(int descriptor) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0)
    return FileFacts{FileType::Unknown, 0, 0};
  return FactsOf(status);
}

std::string FileTypeText(FileType type) {
  switch (type) {
    case FileType::Missing:
      return "missing";
    case FileType::RegularFile:
      return "a file";
    case FileType::Folder:
      return "a folder";
    case FileType::CharacterDevice:
      return "a character device";
    case FileType::BlockDevice:
      return "a block device";
    case FileType::NamedPipe:
      return "a named pipe";
    case FileType::Socket:
      return "a socket";
    case FileType::Unknown:
      break;
  }
  return "of a kind that cannot be read";
}

bool PathExists(const std::string& path) {
  // Unknown counts as existing: a path that cannot be examined, for lack of permission say, is not
  // taken for a free one. A link that leads nowhere counts as missing, as stat follows it.
  return FileFactsAt(path).Type != FileType::Missing;
}

}  // namespace stashfix::core
