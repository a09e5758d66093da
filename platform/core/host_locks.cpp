#include "platform/core/host_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace stashfix::core {

namespace {

// One locked file: a descriptor of its own (a duplicate of the first one
// locked with, so the lock lives on when that one is closed) and how many
// HostLocks stand for it.
struct LockedFile {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  int Descriptor = -1;
  HostLockMode Mode = HostLockMode::Shared;
  int Holders = 0;
  bool Suspended = false;
};

// Never freed itself: drives, which hold locks, may be destroyed after it at
// the program's exit.
std::vector<LockedFile>& LockedFiles() {
  static auto* files = new std::vector<LockedFile>;
  return *files;
}

LockedFile* LockedFileOf(std::uint64_t device, std::uint64_t inode) {
  for (LockedFile& file : LockedFiles()) {
    if (file.Device == device && file.Inode == inode)
      return &file;
  }
  return nullptr;
}

int FlockOperation(HostLockMode mode) {
  return (mode == HostLockMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
}

// flock without waiting: 0 or the errno.
int TryLock(int descriptor, HostLockMode mode) {
  while (flock(descriptor, FlockOperation(mode)) != 0) {
    if (errno != EINTR)
      return errno;
  }
  return 0;
}

void Release(HostLock& lock) {
  if (!lock.Held)
    return;
  lock.Held = false;
  auto& files = LockedFiles();
  for (auto file = files.begin(); file != files.end(); ++file) {
    if (file->Device != lock.Device || file->Inode != lock.Inode)
      continue;
    if (--file->Holders == 0) {
      close(file->Descriptor);
      files.erase(file);
    }
    return;
  }
}

}  // namespace

HostLock::HostLock(HostLock&& other) noexcept
    : Device(other.Device), Inode(other.Inode), Held(std::exchange(other.Held, false)) {}

HostLock& HostLock::operator=(HostLock&& other) noexcept {
  if (this != &other) {
    Release(*this);
    Device = other.Device;
    Inode = other.Inode;
    Held = std::exchange(other.Held, false);
  }
  return *this;
}

HostLock::~HostLock() {
  Release(*this);
}

int LockHostFile(HostLock& lock, int descriptor, HostLockMode mode) {
  Release(lock);
  struct stat status {};
  if (fstat(descriptor, &status) != 0)
    return errno;
  const auto device = static_cast<std::uint64_t>(status.st_dev);
  const auto inode = static_cast<std::uint64_t>(status.st_ino);
  if (LockedFile* file = LockedFileOf(device, inode)) {
    if (mode == HostLockMode::Exclusive && file->Mode == HostLockMode::Shared) {
      // The host lets the shared lock go before it tries for the exclusive
      // one: when that fails, the shared one is taken again.
      if (const int error = TryLock(file->Descriptor, mode); error != 0) {
        TryLock(file->Descriptor, HostLockMode::Shared);
        return error;
      }
      file->Mode = mode;
    }
    ++file->Holders;
  } else {
    const int own = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
      return errno;
    if (const int error = TryLock(own, mode); error != 0) {
      close(own);
      return error;
    }
    LockedFiles().push_back(LockedFile{device, inode, own, mode, 1, false});
  }
  lock.Device = device;
  lock.Inode = inode;
  lock.Held = true;
  return 0;
}

void SuspendHostLocks() {
  for (LockedFile& file : LockedFiles()) {
    if (file.Suspended)
      continue;
    flock(file.Descriptor, LOCK_UN);
    file.Suspended = true;
  }
}

void ResumeHostLocks() {
  for (LockedFile& file : LockedFiles()) {
    if (!file.Suspended)
      continue;
    file.Suspended = false;
    TryLock(file.Descriptor, file.Mode);
  }
}

}  // namespace stashfix::core
