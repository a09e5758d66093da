// The DOS error for a host call on a folder drive that failed, and what to
// say when the host lets a file grow no more.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/namespaces.h"

namespace stashfix::core {

// Throws DosError for errno error: 53 no such file, 70 permission denied or
// a read-only file system (the message says which), 61 disk full, 75 a
// directory not empty, 57 for a failure of the host's disk and anything
// else. what says in a few words what was being done ("the file cannot be
// written"); the message is what, then the host's reason in parentheses.
[[noreturn]] void RaiseHostError(int error, std::string_view what);

// What stops a file growing on the host, said of folder (where the file is):
// for ENOSPC "the host's disk that holds /home/ann/box is full", for EDQUOT
// that the host's disk quota there is used up, for EFBIG the host's file
// size limit (ulimit -f) and its size; "" for any other error. The Message
// of DosError 61 (disk full) when the host is what is full.
std::string HostSpaceMessage(int error, const std::string& folder);
// The folder of a host path, made absolute when it exists ("box/DISK0001.IMG"
// is "/home/ann/box").
std::string FolderOfHostPath(const std::string& path);

}  // namespace stashfix::core
