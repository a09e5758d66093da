#include "platform/core/host_errors.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/core/dos_error.h"

void RaiseHostError(int error, std::string_view what) {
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
