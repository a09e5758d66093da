// The locks on the host files behind the drives, as another program finds
// them (util-linux flock, which takes the same kind of lock): the locks of
// one process on one file are one lock that lives while any of its holders
// does, made exclusive when one of them asks; a lock held elsewhere refuses
// at once; and they are given up and taken back around the interpreter.
#include "platform/core/host_locks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "tests/support/fat_write_support.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// "free", "shared" (another program may share it) or "exclusive".
std::string LockSeenFromOutside(const std::string& path) {
  if (RunCommand("flock -n -x " + ShellQuoted(path) + " true") == 0)
    return "free";
  if (RunCommand("flock -n -s " + ShellQuoted(path) + " true") == 0)
    return "shared";
  return "exclusive";
}

class HostLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunCommand("command -v flock") != 0)
      GTEST_SKIP() << "util-linux flock is missing to look at the locks from outside";
    Path = ScratchFolder() + "/volume.img";
    std::ofstream(Path) << "a volume";
  }
  int Open() {
    const int descriptor = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(descriptor, 0);
    return descriptor;
  }
  std::string Path;
};

TEST_F(HostLocks, OneLockAProcessWhileAnyHolderLives) {
  const int first = Open();
  const int second = Open();
  auto shared = std::make_unique<HostLock>();
  auto exclusive = std::make_unique<HostLock>();
  EXPECT_EQ(LockHostFile(*shared, first, HostLockMode::Shared), 0);
  EXPECT_EQ(LockHostFile(*exclusive, second, HostLockMode::Exclusive), 0);
  EXPECT_EQ(LockSeenFromOutside(Path), "exclusive");
  // The descriptors it was taken with may go; the lock stays with its holders.
  close(first);
  close(second);
  EXPECT_EQ(LockSeenFromOutside(Path), "exclusive");
  HostLock moved = std::move(*exclusive);
  exclusive.reset();
  shared.reset();
  EXPECT_EQ(LockSeenFromOutside(Path), "exclusive");
  moved = HostLock{};
  EXPECT_EQ(LockSeenFromOutside(Path), "free");
}

TEST_F(HostLocks, ALockHeldElsewhereRefusesAtOnce) {
  // Another open of the file locks as another program would.
  const int elsewhere = Open();
  ASSERT_EQ(flock(elsewhere, LOCK_SH), 0);
  const int descriptor = Open();
  HostLock lock;
  EXPECT_EQ(LockHostFile(lock, descriptor, HostLockMode::Exclusive), EWOULDBLOCK);
  EXPECT_FALSE(lock.Held);
  EXPECT_EQ(LockHostFile(lock, descriptor, HostLockMode::Shared), 0);
  // Made exclusive later, it is refused too, and stays shared.
  HostLock wanting;
  EXPECT_EQ(LockHostFile(wanting, descriptor, HostLockMode::Exclusive), EWOULDBLOCK);
  EXPECT_TRUE(lock.Held);
  ASSERT_EQ(flock(elsewhere, LOCK_EX | LOCK_NB), -1);
  close(elsewhere);
  EXPECT_EQ(LockHostFile(wanting, descriptor, HostLockMode::Exclusive), 0);
  EXPECT_EQ(LockSeenFromOutside(Path), "exclusive");
  close(descriptor);
}

TEST_F(HostLocks, GivenUpAndTakenBack) {
  const int descriptor = Open();
  HostLock lock;
  ASSERT_EQ(LockHostFile(lock, descriptor, HostLockMode::Exclusive), 0);
  close(descriptor);
  SuspendHostLocks();
  EXPECT_EQ(LockSeenFromOutside(Path), "free");
  ResumeHostLocks();
  EXPECT_EQ(LockSeenFromOutside(Path), "exclusive");
  // Taken by another meanwhile, it stays the other's.
  SuspendHostLocks();
  const int elsewhere = Open();
  ASSERT_EQ(flock(elsewhere, LOCK_SH), 0);
  ResumeHostLocks();
  EXPECT_EQ(LockSeenFromOutside(Path), "shared");
  close(elsewhere);
}

}  // namespace
