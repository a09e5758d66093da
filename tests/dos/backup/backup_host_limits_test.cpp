// BACKUP where the host lets its files grow no more: under a file size limit
// (ulimit -f), the real stashfix-dos ends with a message that names the
// limit and exit code 4, instead of dying of SIGXFSZ; no empty image is left
// in the box, and the archive bits of what is not in the set stay set. A full
// host disk under a box says that it is the host's disk, and which folder.
// A box image left all zeros (a formatting stopped before it wrote) is the
// next backup's new diskette.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/drives/diskette_box.h"
#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "platform/fat/volume_file.h"
#include "tests/dos/sets/backup_checks.h"
#include "tests/support/dos_child.h"
#include "tests/support/dos_runs.h"
#include "tests/support/fat_write_pattern.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/folder_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Text as a regular expression that matches it.
std::string Escaped(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

class BackupHostLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = ScratchFolder();
    Source = Folder + "/c";
    Box = Folder + "/box";
    PutHostFile(Source + "/A.TXT", "a small file");
    PutHostFile(Source + "/BIG.DAT", PatternBytes(600000, 7));
  }
  void TearDown() override { SetVolumeWriteLimit(UINT64_MAX); }
  bool ArchiveBitSet(const std::string& name) const {
    const std::optional<std::string> value = DosAttributeValueOf(Source + "/" + name);
    return !value || (std::stoul(*value, nullptr, 16) & 0x20) != 0;
  }

  std::string Folder;
  std::string Source;
  std::string Box;
};

// ulimit -f 1000 (in blocks of 512 or 1024 bytes, as the shell counts
// them): a box's 1.44 MB image cannot be made, and a folder target's
// BACKUP.001 cannot grow past the limit.
TEST_F(BackupHostLimits, FileSizeLimitEndsBackupWithAMessage) {
  const std::string limit = "the host's file size limit (ulimit -f) lets no file grow past ";
  const std::vector<DosChildStep> steps = {{"Strike any key when ready", nullptr, "x"}};

  // A box asks for no key.
  const DosChildRun box = RunDosChild(
      Folder, {"--drive", "C=" + Source, "--diskettes", "A=" + Box, "/C", "BACKUP C:\\*.* A:"}, {},
      "ulimit -f 1000; ");
  EXPECT_EQ(box.Status, 4) << box.Output << box.Errors;
  EXPECT_TRUE(std::regex_search(
      box.Output, std::regex("\nInsufficient disk space \\(DISK0001\\.IMG cannot be made: " +
                             Escaped(limit) + "(512000|1024000) bytes\\)\n")))
      << box.Output;
  EXPECT_FALSE(fs::exists(Box + "/DISK0001.IMG")) << "an image was left behind";
  EXPECT_TRUE(ArchiveBitSet("A.TXT"));
  EXPECT_TRUE(ArchiveBitSet("BIG.DAT"));

  const std::string target = Folder + "/b";
  fs::create_directories(target);
  const DosChildRun folder = RunDosChild(
      Folder, {"--drive", "C=" + Source, "--drive", "B=" + target, "/C", "BACKUP C:\\*.* B:"},
      steps, "ulimit -f 1000; ");
  EXPECT_EQ(folder.Status, 4) << folder.Output << folder.Errors;
  EXPECT_TRUE(
      std::regex_search(folder.Output, std::regex("\\\\BIG\\.DAT\nInsufficient disk space \\(" +
                                                  Escaped(limit) + "(512000|1024000) bytes\\)\n")))
      << folder.Output;
  EXPECT_FALSE(ArchiveBitSet("A.TXT")) << "A.TXT is in the set";
  EXPECT_TRUE(ArchiveBitSet("BIG.DAT"));
  const SetDisketteImage set{target, 1, ParseControl(FileBytes(target + "/BACKUP/CONTROL.001")),
                             FileBytes(target + "/BACKUP/BACKUP.001")};
  ASSERT_TRUE(set.Control.Read) << set.Control.Problem;
  EXPECT_EQ(set.Control.LastMark, 0xFFu);
  const std::map<std::string, std::string> whole = WholeFilesOfSet({set});
  EXPECT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole.count("A.TXT"), 1u);
}

// The host's disk fills up under the box (a write limit of the test hook,
// at one moment after another): BACKUP says it is the host's disk that is
// full and names the box's folder; a diskette whose formatting failed is
// not left in the box.
TEST_F(BackupHostLimits, FullHostDiskUnderABoxSaysSo) {
  const std::string expected = "Insufficient disk space (the host's disk that holds " +
                               fs::canonical(Folder).string() + "/box is full)\n";
  bool failedFormatting = false;
  bool failedWriting = false;
  for (const std::uint64_t writes : {0u, 2u, 5u, 10u, 20u, 40u}) {
    SCOPED_TRACE("writes " + std::to_string(writes));
    ResetDrives();
    fs::remove_all(Box);
    EnableDriveWriting();
    MapDrive('C', Source);
    MapDisketteBox('A', Box);
    SelectDrive('C');
    SetVolumeWriteLimit(writes);
    const DosRun run = RunDosLine("BACKUP C:\\*.* A:", "x");
    SetVolumeWriteLimit(UINT64_MAX);
    if (run.ExitCode == 0)
      continue;
    EXPECT_EQ(run.ExitCode, 4) << run.Output;
    EXPECT_NE(run.Output.find(expected), std::string::npos) << run.Output;
    const bool formatted = DisketteCount('A') == 1;
    (formatted ? failedWriting : failedFormatting) = true;
    if (!formatted) {
      EXPECT_FALSE(fs::exists(Box + "/DISK0001.IMG"));
    }
    EXPECT_TRUE(ArchiveBitSet("BIG.DAT"));
  }
  EXPECT_TRUE(failedFormatting);
  EXPECT_TRUE(failedWriting);
}

// An image of zeros, or an empty one, last in the box is taken as the new
// diskette; one that holds a set is not.
TEST_F(BackupHostLimits, BlankLastImageIsTheNextNewDiskette) {
  PutHostFile(Source + "/BIG.DAT", "not big after all");
  const struct {
    const char* What;
    std::string Bytes;
  } blanks[] = {
      {"all zeros", std::string(1474560, '\0')},
      {"empty", ""},
  };
  for (const auto& blank : blanks) {
    SCOPED_TRACE(blank.What);
    ResetDrives();
    fs::remove_all(Box);
    PutHostFile(Box + "/DISK0001.IMG", blank.Bytes);
    EnableDriveWriting();
    MapDrive('C', Source);
    MapDisketteBox('A', Box);
    SelectDrive('C');
    const DosRun run = RunDosLine("BACKUP C:\\*.* A:", "x");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("Insert backup diskette 01 in drive A: (DISK0001.IMG)"),
              std::string::npos)
        << run.Output;
    EXPECT_EQ(DisketteCount('A'), 1);
    // The next set goes after it.
    const DosRun next = RunDosLine("BACKUP C:\\*.* A:", "x");
    EXPECT_EQ(next.ExitCode, 0) << next.Output;
    EXPECT_EQ(DisketteCount('A'), 2);
    ResetDrives();
    const std::vector<SetDisketteImage> sets = SetDiskettesOf(Box);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(WholeFilesOfSet({sets[0]}).count("A.TXT"), 1u);
  }
}

}  // namespace
