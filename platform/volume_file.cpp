#include "platform/volume_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dos_error.h"

namespace {

[[noreturn]] void RaiseOpenError(int number, std::string message) {
  throw DosError{number, "", std::move(message)};
}

std::string OpenFailureText(int error) {
  switch (error) {
    case ENOENT:
      return "no such file";
    case EACCES:
    case EPERM:
      return "permission denied";
    case ENOTDIR:
      return "no such file (a part of the path is not a folder)";
    case ENOMEDIUM:
      return "no medium in the device";
    default:
      return std::string("cannot be opened (") + std::strerror(error) + ")";
  }
}

}  // namespace

VolumeFile::~VolumeFile() {
  if (Descriptor >= 0)
    close(Descriptor);
}

void OpenVolumeFile(VolumeFile& file, const std::string& path) {
  int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    RaiseOpenError(DiskNotReadyError, OpenFailureText(errno));
  file.Descriptor = descriptor;
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    RaiseOpenError(DiskNotReadyError, OpenFailureText(errno));
  }
  if (S_ISDIR(status.st_mode))
    RaiseOpenError(DiskNotReadyError, "is a folder, not a volume image");
  std::uint64_t size = 0;
  if (S_ISREG(status.st_mode)) {
    size = static_cast<std::uint64_t>(status.st_size);
  } else if (S_ISBLK(status.st_mode)) {
    if (ioctl(descriptor, BLKGETSIZE64, &size) != 0) {
      off_t end = lseek(descriptor, 0, SEEK_END);
      if (end < 0)
        RaiseOpenError(DiskNotReadyError, "the size of the device cannot be read");
      size = static_cast<std::uint64_t>(end);
    }
  } else {
    off_t end = lseek(descriptor, 0, SEEK_END);
    if (end < 0)
      RaiseOpenError(DiskNotReadyError, "is neither a file nor a block device");
    size = static_cast<std::uint64_t>(end);
  }
  file.ImageSize = size;
  file.BaseOffset = 0;
  file.Size = size;
}

void OpenVolumeMemory(VolumeFile& file, std::string bytes) {
  file.Memory = std::move(bytes);
  file.ImageSize = file.Memory.size();
  file.BaseOffset = 0;
  file.Size = file.ImageSize;
}

void ReadImageBytes(const VolumeFile& file, std::uint64_t offset, std::size_t length,
                    std::uint8_t* out) {
  if (offset > file.ImageSize || length > file.ImageSize - offset) {
    RaiseDosError(DeviceIoError, "");
  }
  if (file.Descriptor < 0) {
    std::memcpy(out, file.Memory.data() + offset, length);
    return;
  }
  std::size_t done = 0;
  while (done < length) {
    ssize_t got =
        pread(file.Descriptor, out + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      RaiseDosError(DiskNotReadyError, "");
    // The file shrank under us: the volume is shorter than it claimed.
    if (got == 0)
      RaiseDosError(DeviceIoError, "");
    done += static_cast<std::size_t>(got);
  }
}

void ReadVolumeBytes(const VolumeFile& file, std::uint64_t offset, std::size_t length,
                     std::uint8_t* out) {
  if (offset > file.Size || length > file.Size - offset)
    RaiseDosError(DeviceIoError, "");
  ReadImageBytes(file, file.BaseOffset + offset, length, out);
}
