// A write-protected diskette box, as a user archives a finished set: the
// box's folder and its images read-only. Run as a user the permissions
// stop (the user nobody, when the tests run as root), stashfix-dos maps it,
// RESTORE and DIR read it, and BACKUP says at once that it cannot write
// there; the box is not changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/dos/sets/hand_backup_sets.h"
#include "tests/support/fat_write_pattern.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/folder_test_support.h"
#include "tests/support/process_runs.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> BoxImages(const std::string& box) {
  std::vector<std::string> images;
  for (int number = 1; fs::exists(BoxImage(box, number)); ++number)
    images.push_back(FileBytes(BoxImage(box, number)));
  return images;
}

TEST(WriteProtectedBox, RestoredFromAndReadButNotWritten) {
  std::string prefix;
  if (RunningAsRoot()) {
    prefix = NobodyPrefix();
    if (prefix.empty())
      GTEST_SKIP() << "root is not stopped by permissions, and setpriv is missing to run as nobody";
  }
  const std::string folder = fs::canonical(ScratchFolder()).string();
  const std::string box = folder + "/box";
  fs::create_directories(box);
  const DosStamp written{PackDosDate(2026, 6, 30), PackDosTime(17, 0, 0)};
  std::vector<HandFile> files;
  for (int i = 0; i < 4; ++i) {
    files.push_back(HandFile{"DOCS", "PART" + std::to_string(i) + ".TXT",
                             PatternBytes(static_cast<std::size_t>(90000 + 1000 * i), i + 3), 0x20,
                             written});
  }
  const std::vector<HandDiskette> diskettes = LayOutSet(files, 200000);
  ASSERT_EQ(diskettes.size(), 2u);
  for (std::size_t i = 0; i < diskettes.size(); ++i)
    MakeSetDisketteImage(BoxImage(box, static_cast<int>(i) + 1), diskettes[i]);
  const std::string target = folder + "/target.img";
  ASSERT_EQ(RunCommand("mkfs.fat -C -F 16 -s 1 -n TARGET " + ShellQuoted(target) + " 4096"), 0);
  if (RunningAsRoot()) {
    ASSERT_EQ(RunCommand("chown 65534:65534 " + ShellQuoted(target)), 0);
  }
  for (int number = 1; number <= 2; ++number)
    fs::permissions(BoxImage(box, number), fs::perms(0444));
  fs::permissions(box, fs::perms(0555));
  const std::vector<std::string> before = BoxImages(box);

  const std::string dos = prefix + " " + ShellQuoted(STASHFIX_DOS_BINARY) +
                          " --drive C=" + ShellQuoted(target) +
                          " --diskettes A=" + ShellQuoted(box) + " /C ";
  // RESTORE reads the set, diskette after diskette.
  const ProcessRun restored = RunProcess(dos + "'RESTORE A: C:\\*.* /S'", "kkkk");
  EXPECT_EQ(restored.Status, 0) << restored.Output << restored.Errors;
  EXPECT_EQ(restored.Errors, "");
  const std::map<std::string, MtoolsItem> tree = MtoolsTree(target);
  for (const HandFile& file : files) {
    const auto found = tree.find("\\DOCS\\" + file.Name);
    ASSERT_NE(found, tree.end()) << file.Name;
    EXPECT_TRUE(found->second.Bytes == file.Bytes) << file.Name;
  }
  // DIR shows the diskette in the drive, the box's last.
  const ProcessRun listed = RunProcess(dos + "'DIR A:'");
  EXPECT_EQ(listed.Status, 0) << listed.Errors;
  EXPECT_NE(listed.Output.find("CONTROL  002"), std::string::npos) << listed.Output;
  // BACKUP, a new set or an added one, says why it cannot, before it asks
  // for any diskette.
  for (const std::string line : {"'BACKUP C:\\*.* A: /S'", "'BACKUP C:\\*.* A: /S /A'"}) {
    const ProcessRun backup = RunProcess(dos + line, "kkkk");
    EXPECT_EQ(backup.Status, 4) << line;
    EXPECT_EQ(backup.Output, "Access denied - the diskette box is write-protected (its folder " +
                                 box + " cannot be written)\n")
        << line;
  }
  EXPECT_TRUE(BoxImages(box) == before) << "the box was changed";
  fs::permissions(box, fs::perms(0755));
}

}  // namespace
