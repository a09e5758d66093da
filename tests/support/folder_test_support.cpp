/*
 * Makes host files with extended attributes, turns the state of a folder into text that can be
 * compared, and runs the probe program through the shell. The attribute calls are the l-variants,
 * so a symbolic link is looked at itself and not followed. The prefix functions return shell words
 * to go before the probe's command line, and RunFolderProbe joins the two. A prefix with setup
 * commands can be tried with PrefixRuns before the probe is run behind it.
 */
#include "tests/support/folder_test_support.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char* AttributeName = "user.DOSATTRIB";

// std::system gives a wait status, not the exit status: on Linux an exit with 3 arrives as 768 and
// is unpacked to 3 here. A shell ended by a signal, or one that could not be started, gives -1.
int ShellStatus(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

void PutHostFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void SetDosAttributeValue(const std::string& path, const std::string& value) {
  // The size is passed, so zero bytes in value are kept. A failure ends this function but not the
  // calling test's body.
  ASSERT_EQ(lsetxattr(path.c_str(), AttributeName, value.data(), value.size(), 0), 0)
      << path << ": " << std::strerror(errno);
}

std::optional<std::string> DosAttributeValueOf(const std::string& path) {
  // A value longer than this buffer makes the call fail, and so reads as nothing, like a missing
  // one. An empty value is still a value: got is 0 and an empty string comes back.
  std::string value(4096, '\0');
  const ssize_t got = lgetxattr(path.c_str(), AttributeName, value.data(), value.size());
  if (got < 0)
    return std::nullopt;
  value.resize(static_cast<std::size_t>(got));
  return value;
}

std::optional<std::string> BackupRecordValueOf(const std::string& path) {
  std::string value(4096, '\0');
  const ssize_t got = lgetxattr(path.c_str(), "user.stashfix.backup", value.data(), value.size());
  if (got < 0)
    return std::nullopt;
  value.resize(static_cast<std::size_t>(got));
  return value;
}

std::string ExpectedBackupRecord(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  char nanoseconds[16];
  // Padded to nine digits because it follows a decimal point: 5000 nanoseconds must read
  // .000005000, not .5000.
  std::snprintf(nanoseconds, sizeof nanoseconds, "%09ld",
                static_cast<long>(status.st_mtim.tv_nsec));
  return "v1 size=" + std::to_string(status.st_size) +
         " mtime=" + std::to_string(status.st_mtim.tv_sec) + "." + nanoseconds +
         " ino=" + std::to_string(status.st_ino);
}

std::map<std::string, std::string> FolderSnapshot(const std::string& folder) {
  std::map<std::string, std::string> snapshot;
  const auto describe = [&](const std::filesystem::path& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
      return;
    std::ostringstream text;
    // The access time is left out, since reading the files for a snapshot can itself move it. The
    // change time also shows an attribute that was altered and then put back.
    text << std::oct << status.st_mode << std::dec << " " << status.st_size << " "
         << status.st_mtim.tv_sec << "." << status.st_mtim.tv_nsec << " " << status.st_ctim.tv_sec
         << "." << status.st_ctim.tv_nsec << " [" << DosAttributeValueOf(path).value_or("none")
         << "] ";
    if (S_ISREG(status.st_mode))
      text << FileBytes(path);
    else if (S_ISLNK(status.st_mode))
      text << std::filesystem::read_symlink(path).string();
    snapshot[std::filesystem::relative(path, folder).string()] = text.str();
  };
  // The folder itself is described too: its own times move when an entry in it is made or removed.
  describe(folder);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           folder, std::filesystem::directory_options::skip_permission_denied))
    describe(entry.path());
  return snapshot;
}

bool RunningAsRoot() {
  return geteuid() == 0;
}

ProbeResult RunFolderProbe(const std::string& prefix, const std::vector<std::string>& arguments) {
  // The outer shell opens this file before the prefix takes effect, so a probe running as another
  // user needs no right to create it. Standard error goes into it as well.
  const std::string output = ScratchFolder() + "/probe.out";
  std::string command = prefix + " " + ShellQuoted(STASHFIX_FOLDER_PROBE);
  for (const std::string& argument : arguments)
    command += " " + ShellQuoted(argument);
  // LeakSanitizer stops the process with ptrace, which another user or
  // another namespace may not be allowed; the in-process tests check the
  // same platform code for leaks.
  command = "ASAN_OPTIONS=detect_leaks=0 " + command + " > " + ShellQuoted(output) + " 2>&1";
  ProbeResult result;
  result.Status = ShellStatus(command);
  result.Output = FileBytes(output);
  return result;
}

std::string MountNamespacePrefix(const std::string& setup) {
  // Root makes one directly; anyone else may through a user namespace.
  for (const std::string unshare : {"unshare -m", "unshare -r -m"}) {
    if (ShellStatus(unshare + " true > /dev/null 2>&1") == 0) {
      // sh -c takes the first word after its script as $0 and the rest as $@, so exec starts the
      // probe with its own arguments. With set -e a failing setup command ends the shell before
      // the probe starts.
      return unshare + " sh -c " + ShellQuoted("set -e; " + setup + "\nexec \"$0\" \"$@\"");
    }
  }
  return "";
}

bool PrefixRuns(const std::string& prefix) {
  return ShellStatus(prefix + " true > /dev/null 2>&1") == 0;
}

std::string NobodyPrefix() {
  if (!RunningAsRoot() || ShellStatus("command -v setpriv > /dev/null 2>&1") != 0)
    return "";
  // Without --clear-groups the process would keep root's supplementary groups, which could still
  // grant access.
  return "setpriv --reuid=65534 --regid=65534 --clear-groups";
}
