// The volume files of the mapped drives: opened after a check of their type
// that cannot block, locked against other programs, and kept in a list so
// that no output of the run can be one of them.
#include "platform/fat/volume_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/core/dos_error.h"
#include "platform/core/host_errors.h"

namespace stashfix::fat {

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

void OpenVolumeFile(VolumeFile& file, const std::string& path, bool writable) {
  // O_NONBLOCK: opening a named pipe for reading then returns at once
  // instead of waiting for a writer; fstat tells what was opened.
  const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int descriptor = open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | flags);
  // An image that may only be read is a write-protected diskette: it is
  // used, and every write to it is refused.
  if (descriptor < 0 && writable && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    writable = false;
    descriptor = open(path.c_str(), O_RDONLY | flags);
  }
  if (descriptor < 0) {
    const int error = errno;
    // A socket cannot be opened at all.
    if (FileFactsAt(path).Type == FileType::Socket)
      RaiseOpenError(DiskNotReadyError, "is a socket, not a volume image");
    RaiseOpenError(DiskNotReadyError, OpenFailureText(error));
  }
  file.Descriptor = descriptor;
  file.Writable = writable;
  file.Path = path;
  const FileFacts facts = FileFactsOf(descriptor);
  if (facts.Type != FileType::RegularFile && facts.Type != FileType::BlockDevice) {
    RaiseOpenError(DiskNotReadyError, "is " + FileTypeText(facts.Type) + ", not a volume image");
  }
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  // A volume that may be written is locked exclusively, one only read shared:
  // no two programs write it at once, nor does one write it while another
  // reads it. A host that cannot lock the file at all lets it be read, but
  // not written unguarded.
  const int lockError = LockHostFile(file.Lock, descriptor,
                                     writable ? HostLockMode::Exclusive : HostLockMode::Shared);
  if (lockError == EWOULDBLOCK)
    RaiseOpenError(PermissionDeniedError, "is in use by another program");
  if (lockError != 0 && writable) {
    RaiseOpenError(PermissionDeniedError, std::string("cannot be locked against other programs (") +
                                              std::strerror(lockError) + ")");
  }
  std::uint64_t size = 0;
  if (facts.Type == FileType::RegularFile) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
      RaiseOpenError(DiskNotReadyError, OpenFailureText(errno));
    size = static_cast<std::uint64_t>(status.st_size);
  } else if (ioctl(descriptor, BLKGETSIZE64, &size) != 0) {
    off_t end = lseek(descriptor, 0, SEEK_END);
    if (end < 0)
      RaiseOpenError(DiskNotReadyError, "the size of the device cannot be read");
    size = static_cast<std::uint64_t>(end);
  }
  file.ImageSize = size;
  file.BaseOffset = 0;
  file.Size = size;
  file.RegularFile = facts.Type == FileType::RegularFile;
  file.Identity = facts;
}

void OpenVolumeMemory(VolumeFile& file, std::string bytes, bool writable) {
  file.Memory = std::move(bytes);
  file.ImageSize = file.Memory.size();
  file.BaseOffset = 0;
  file.Size = file.ImageSize;
  file.Writable = writable;
  file.RegularFile = true;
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
  // First what the page cache holds alone, until a read would wait.
  const bool probe = file.ProbeCache && !file.Cold && !file.ProbeUnsupported &&
                     file.ReadsSinceProbe++ % ProbeEveryReads == 0;
  while (probe && !file.Cold && !file.ProbeUnsupported && done < length) {
    iovec piece{out + done, length - done};
    const ssize_t got =
        preadv2(file.Descriptor, &piece, 1, static_cast<off_t>(offset + done), RWF_NOWAIT);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EAGAIN) {
      file.Cold = true;
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      // Not asked of this host (or the end of the file, which the loop below reports).
      file.ProbeUnsupported = true;
    }
  }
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

void HintVolumeBytes(const VolumeFile& file, std::uint64_t offset, std::uint64_t length) {
  if (file.Descriptor < 0 || offset > file.Size || length > file.Size - offset)
    return;
  posix_fadvise(file.Descriptor, static_cast<off_t>(file.BaseOffset + offset),
                static_cast<off_t>(length), POSIX_FADV_WILLNEED);
}

namespace {

using HeldRuns = std::map<std::uint64_t, std::vector<std::uint8_t>>;

std::uint64_t RunEnd(const HeldRuns::value_type& run) {
  return run.first + run.second.size();
}

// The first run that may overlap or touch bytes from offset on.
HeldRuns::iterator FirstRunFrom(HeldRuns& runs, std::uint64_t offset) {
  auto run = runs.upper_bound(offset);
  if (run != runs.begin() && RunEnd(*std::prev(run)) >= offset)
    --run;
  return run;
}

HeldRuns::const_iterator FirstRunFrom(const HeldRuns& runs, std::uint64_t offset) {
  auto run = runs.upper_bound(offset);
  if (run != runs.begin() && RunEnd(*std::prev(run)) >= offset)
    --run;
  return run;
}

// Joins the runs after run that now overlap or touch it into it.
void JoinFollowingRuns(HeldWrites& held, HeldRuns& runs, HeldRuns::iterator run) {
  std::vector<std::uint8_t>& bytes = run->second;
  for (auto next = std::next(run); next != runs.end() && next->first <= RunEnd(*run);) {
    const std::uint64_t end = RunEnd(*run);
    held.Bytes -= next->second.size();
    if (RunEnd(*next) > end) {
      const auto tail = static_cast<std::ptrdiff_t>(end - next->first);
      held.Bytes += RunEnd(*next) - end;
      bytes.insert(bytes.end(), next->second.begin() + tail, next->second.end());
    }
    next = runs.erase(next);
  }
}

// Puts bytes [offset, offset + length) into the runs of one step, the new
// bytes in place of any held there before.
void PutIntoRuns(HeldWrites& held, HeldRuns& runs, std::uint64_t offset, std::size_t length,
                 const std::uint8_t* data) {
  const std::uint64_t end = offset + length;
  auto run = FirstRunFrom(runs, offset);
  if (run != runs.end() && run->first <= offset) {
    // The run that holds or touches the start grows to hold the rest.
    if (end > RunEnd(*run)) {
      held.Bytes += end - RunEnd(*run);
      run->second.resize(static_cast<std::size_t>(end - run->first));
    }
    std::memcpy(run->second.data() + (offset - run->first), data, length);
  } else {
    run = runs.emplace_hint(run, offset, std::vector<std::uint8_t>(data, data + length));
    held.Bytes += length;
  }
  JoinFollowingRuns(held, runs, run);
}

}  // namespace

void ReadVolumeBytes(const VolumeFile& file, std::uint64_t offset, std::size_t length,
                     std::uint8_t* out) {
  if (offset > file.Size || length > file.Size - offset)
    RaiseDosError(DeviceIoError, "");
  const std::uint64_t end = offset + length;
  // Bytes that one held run covers whole need nothing of the disk.
  bool held = false;
  for (const HeldRuns& runs : file.Held.Steps) {
    const auto run = FirstRunFrom(runs, offset);
    if (run != runs.end() && run->first <= offset && RunEnd(*run) >= end)
      held = true;
  }
  if (!held)
    ReadImageBytes(file, file.BaseOffset + offset, length, out);
  if (file.Held.Bytes == 0)
    return;
  // Each later step holds the later bytes.
  for (const HeldRuns& runs : file.Held.Steps) {
    for (auto run = FirstRunFrom(runs, offset); run != runs.end() && run->first < end; ++run) {
      const std::uint64_t from = std::max(offset, run->first);
      const std::uint64_t to = std::min(end, RunEnd(*run));
      if (from < to)
        std::memcpy(out + (from - offset), run->second.data() + (from - run->first), to - from);
    }
  }
}

namespace {

bool WriteLogOn = false;
bool WriteLogBytes = false;
std::vector<VolumeWriteRecord> WriteLog;
std::uint64_t WritesLeft = UINT64_MAX;

// The DOS error of a failed write or flush.
int DosErrorOfWrite(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DiskFullError;
    case EROFS:
    case EACCES:
    case EPERM:
    case EBADF:
      return PermissionDeniedError;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
      return DiskNotReadyError;
    default:
      return DeviceIoError;
  }
}

// A host that lets the image grow no more says so, and of which folder.
[[noreturn]] void RaiseWriteError(int error, const VolumeFile& file) {
  const std::string full =
      HostSpaceMessage(error, file.Path.empty() ? "" : FolderOfHostPath(file.Path));
  if (!full.empty())
    throw DosError{DiskFullError, "", full};
  throw DosError{DosErrorOfWrite(error), "",
                 DosErrorMessage(DosErrorOfWrite(error)) + " (" + std::strerror(error) + ")"};
}

void CheckWritable(const VolumeFile& file) {
  if (!file.Writable)
    throw DosError{PermissionDeniedError, "", "the volume is read-only"};
}

}  // namespace

void WriteVolumeBytes(VolumeFile& file, std::uint64_t offset, std::size_t length,
                      const std::uint8_t* data) {
  CheckWritable(file);
  if (offset > file.Size || length > file.Size - offset)
    RaiseDosError(DeviceIoError, "");
  if (WritesLeft == 0)
    RaiseWriteError(ENOSPC, file);
  if (WritesLeft != UINT64_MAX)
    --WritesLeft;
  const std::uint64_t at = file.BaseOffset + offset;
  if (WriteLogOn) {
    WriteLog.push_back(VolumeWriteRecord{
        at, length, false, file.Path,
        WriteLogBytes ? std::string(reinterpret_cast<const char*>(data), length) : std::string()});
  }
  if (file.Descriptor < 0) {
    std::memcpy(file.Memory.data() + at, data, length);
    return;
  }
  std::size_t done = 0;
  while (done < length) {
    ssize_t put =
        pwrite(file.Descriptor, data + done, length - done, static_cast<off_t>(at + done));
    if (put < 0 && errno == EINTR)
      continue;
    if (put < 0)
      RaiseWriteError(errno, file);
    if (put == 0)
      RaiseWriteError(ENOSPC, file);
    done += static_cast<std::size_t>(put);
  }
}

void HoldVolumeBytes(VolumeFile& file, int step, std::uint64_t offset, std::size_t length,
                     const std::uint8_t* data) {
  CheckWritable(file);
  if (offset > file.Size || length > file.Size - offset)
    RaiseDosError(DeviceIoError, "");
  // The pieces of the range that no later step holds, found from the last
  // step back; what a later step holds is changed there.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> rest{{offset, offset + length}};
  for (int later = HeldWriteSteps - 1; later > step; --later) {
    HeldRuns& runs = file.Held.Steps[static_cast<std::size_t>(later)];
    if (runs.empty())
      continue;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> left;
    for (const auto& [from, to] : rest) {
      std::uint64_t at = from;
      for (auto run = FirstRunFrom(runs, from); run != runs.end() && run->first < to; ++run) {
        const std::uint64_t start = std::max(at, run->first);
        const std::uint64_t stop = std::min(to, RunEnd(*run));
        if (start >= stop)
          continue;
        if (start > at)
          left.emplace_back(at, start);
        std::memcpy(run->second.data() + (start - run->first), data + (start - offset),
                    stop - start);
        at = stop;
      }
      if (at < to)
        left.emplace_back(at, to);
    }
    rest.swap(left);
  }
  HeldRuns& runs = file.Held.Steps[static_cast<std::size_t>(step)];
  for (const auto& [from, to] : rest)
    PutIntoRuns(file.Held, runs, from, static_cast<std::size_t>(to - from), data + (from - offset));
}

bool WriteHeldVolumeBytes(VolumeFile& file, int step) {
  HeldRuns& runs = file.Held.Steps[static_cast<std::size_t>(step)];
  if (runs.empty())
    return false;
  while (!runs.empty()) {
    const auto run = runs.begin();
    WriteVolumeBytes(file, run->first, run->second.size(), run->second.data());
    file.Held.Bytes -= run->second.size();
    runs.erase(run);
  }
  return true;
}

void FlushVolume(VolumeFile& file) {
  if (WriteLogOn)
    WriteLog.push_back(VolumeWriteRecord{0, 0, true, file.Path, {}});
  if (file.Descriptor < 0 || !file.Writable)
    return;
  while (fdatasync(file.Descriptor) != 0) {
    if (errno == EINTR)
      continue;
    // A device or file system that keeps nothing to flush (a pipe, /dev/zero).
    if (errno == EINVAL || errno == EROFS)
      return;
    RaiseWriteError(errno, file);
  }
}

void ResizeVolumeImage(VolumeFile& file, std::uint64_t size) {
  CheckWritable(file);
  if (!file.RegularFile || file.BaseOffset != 0)
    throw DosError{PermissionDeniedError, "", "only an image file can change its size"};
  if (file.Descriptor < 0) {
    file.Memory.resize(static_cast<std::size_t>(size));
  } else {
    while (ftruncate(file.Descriptor, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR)
        RaiseWriteError(errno, file);
    }
  }
  file.ImageSize = size;
  file.Size = size;
}

void StartVolumeWriteLog(bool withBytes) {
  WriteLog.clear();
  WriteLogOn = true;
  WriteLogBytes = withBytes;
}

std::vector<VolumeWriteRecord> TakeVolumeWriteLog() {
  WriteLogOn = false;
  std::vector<VolumeWriteRecord> log;
  log.swap(WriteLog);
  return log;
}

void SetVolumeWriteLimit(std::uint64_t writes) {
  WritesLeft = writes;
}

}  // namespace stashfix::fat
