/*
 * Turns errno values into DOS errors and message text. RaiseHostError picks a number and a reason
 * and throws; HostSpaceMessage words just the errors that stop a file growing, and
 * FolderOfHostPath gives a folder in the form such a message can name.
 */
#include "platform/core/host_errors.h"

#include <sys/resource.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/dos_error.h"

namespace stashfix::core {

void RaiseHostError(int error, std::string_view what) {
  // An errno without a case below keeps this number and strerror's text.
  int number = DeviceIoError;
  std::string reason = std::strerror(error);
  switch (error) {
    case ENOENT:
      number = FileNotFoundError;
      break;
    case EACCES:
    case EPERM:
      number = PermissionDeniedError;
      reason = "permission denied";
      break;
    case EROFS:
      number = PermissionDeniedError;
      reason = "a read-only file system";
      break;
    case ENOTSUP:
      number = PermissionDeniedError;
      reason = "not supported by the file system";
      break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      number = DiskFullError;
      break;
    case ENOTEMPTY:
      number = PathFileAccessError;
      break;
    default:
      break;
  }
  throw DosError{number, "", std::string(what) + " (" + reason + ")"};
}

std::string HostSpaceMessage(int error, const std::string& folder) {
  const std::string where = folder.empty() ? "" : " that holds " + folder;
  switch (error) {
    case ENOSPC:
      return "the host's disk" + where + " is full";
    case EDQUOT:
      return "the host's disk quota for " + (folder.empty() ? "this user" : folder) + " is used up";
    case EFBIG: {
      rlimit limit{};
      // EFBIG can come from the process's limit or from the file system's own maximum; with no
      // limit set, or none readable, the second is named.
      if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return "the file would grow past the largest file the host's disk holds";
      return "the host's file size limit (ulimit -f) lets no file grow past " +
             std::to_string(limit.rlim_cur) + " bytes";
    }
    default:
      return "";
  }
}

std::string FolderOfHostPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "box/a.img" gives "box", "a.img" gives "." and "/a.img" gives "/", where substr would give an
  // empty string.
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  char* real = realpath(folder.c_str(), nullptr);
  // A folder that cannot be resolved is returned as it was written.
  if (real == nullptr)
    return folder;
  std::string resolved = real;
  std::free(real);
  return resolved;
}

}  // namespace stashfix::core
