// What kind of object a Linux path names, for the checks on the drives and
// outputs named on the command line.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/namespaces.h"

namespace stashfix::core {

enum class FileType {
  Missing,  // nothing there (the path or a folder on it does not exist)
  RegularFile,
  Folder,
  CharacterDevice,
  BlockDevice,
  NamedPipe,
  Socket,
  Unknown,  // stat failed for another reason (permission, a loop of links, ...)
};

// The object path names, links followed, with its device and inode number
// (which name the same file through any link).
struct FileFacts {
  FileType Type = FileType::Missing;
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
};
FileFacts FileFactsAt(const std::string& path);
// The same for an open descriptor.
FileFacts FileFactsOf(int descriptor);

// "a folder", "a named pipe", "a block device", ... for messages.
std::string FileTypeText(FileType type);

// True when something stands at path (a file, folder, device, ...).
bool PathExists(const std::string& path);

}  // namespace stashfix::core
