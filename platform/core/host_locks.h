// The locks a program holds on the host files and folders behind its drives
// (flock: an image file, a block device, the folder of a diskette box), so
// that two programs never write one volume at once: a program that may write
// a drive holds an exclusive lock for as long as the drive is mapped, one that
// only reads it a shared one. A program that finds a lock in its way is
// refused at once; it never waits. The locks of one process on one file are
// one lock, so the drives of one program may share an image (two partitions).
#pragma once

#include <cstdint>

#include "platform/core/namespaces.h"

namespace stashfix::core {

enum class HostLockMode {
  Shared,
  Exclusive,
};

// A lock of this process on one host file, held while it lives (or until it
// is moved from).
struct HostLock {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  bool Held = false;

  HostLock() = default;
  HostLock(HostLock&& other) noexcept;
  HostLock& operator=(HostLock&& other) noexcept;
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;
  ~HostLock();
};

// Locks the file, device or folder open as descriptor in mode, without
// waiting, and returns 0; or leaves lock unheld and returns the host's error:
// EWOULDBLOCK when another program holds a lock in the way, another errno
// when the host cannot lock that file (a file system without locks). A file
// this process holds locked already, through another descriptor, is not
// locked again: the one lock is counted, and made exclusive when mode asks
// for it.
int LockHostFile(HostLock& lock, int descriptor, HostLockMode mode);

// Gives up every lock the process holds, and takes them back: around a
// program of ours that is started to work on the same drives and takes locks
// of its own (the command interpreter Stashfix runs its backups through).
// Taking back never waits: a lock that another program took meanwhile stays
// that program's, and this one goes on without it.
void SuspendHostLocks();
void ResumeHostLocks();

}  // namespace stashfix::core
