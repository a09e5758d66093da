// BACKUP of files that change while it backs them up: the real stashfix-dos
// run as a child, the test changing a file of the source while BACKUP waits
// at its prompt for the next diskette (a user who saves a file meanwhile).
// The file changed is said to have changed, keeps its archive bit, is not
// whole in the set (no record of it, or parts without a last one), and
// BACKUP ends with exit code 2; every byte of every part in the set is a
// byte the file held, and the other files are backed up as usual. RESTORE
// of such a set leaves the target's copy of the file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "tests/dos/sets/backup_checks.h"
#include "tests/support/dos_child.h"
#include "tests/support/dos_runs.h"
#include "tests/support/fat_write_pattern.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/folder_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char* Changed = "file changed during backup";

// The steps of BACKUP C:\*.* A: /S that go as far as the prompt for diskette
// last, the change made there.
std::vector<DosChildStep> StepsChangingAt(int last, const std::function<void()>& change) {
  std::vector<DosChildStep> steps;
  for (int diskette = 1; diskette <= last; ++diskette) {
    char asked[32];
    std::snprintf(asked, sizeof asked, "backup diskette %02d", diskette);
    steps.push_back({asked, nullptr, ""});
    steps.push_back({"Strike any key when ready", diskette == last ? change : nullptr, "x"});
  }
  return steps;
}

// Checks that every recorded part of the set holds the bytes the file held
// at its place (nothing made up, nothing of another version).
void ExpectPartsAsTheFilesWere(const std::vector<SetDisketteImage>& set,
                               const std::map<std::string, std::string>& files) {
  std::map<std::string, std::size_t> at;
  for (const SetDisketteImage& diskette : set) {
    for (const ControlBlock& block : diskette.Control.Blocks) {
      for (const ControlRecord& record : block.Records) {
        const std::string path = block.Path.empty() ? record.Name : block.Path + "\\" + record.Name;
        ASSERT_EQ(files.count(path), 1u) << path;
        ASSERT_LE(record.Offset + record.PartLength, diskette.Data.size()) << path;
        const std::string& original = files.at(path);
        EXPECT_TRUE(diskette.Data.substr(record.Offset, record.PartLength) ==
                    original.substr(at[path], record.PartLength))
            << path << " part " << record.Part << " holds bytes the file never held there";
        at[path] += record.PartLength;
      }
    }
  }
}

class BackupChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = ScratchFolder();
    Source = Folder + "/c";
    Box = Folder + "/box";
  }

  // A folder source of a small file, one of size bytes, and another small file.
  void MakeFolderSource(std::size_t size) {
    std::filesystem::remove_all(Source);
    std::filesystem::remove_all(Box);
    Files = {{"A.DAT", PatternBytes(1000, 1)},
             {"GROW.DAT", PatternBytes(size, 2)},
             {"Z.DAT", PatternBytes(3000, 3)}};
    for (const auto& [name, bytes] : Files)
      PutHostFile(Source + "/" + name, bytes);
  }
  bool ArchiveBitSet(const std::string& name) const {
    const std::optional<std::string> value = DosAttributeValueOf(Source + "/" + name);
    return !value || (std::stoul(*value, nullptr, 16) & 0x20) != 0;
  }

  std::string Folder;
  std::string Source;
  std::string Box;
  std::map<std::string, std::string> Files;
};

// A file across two diskettes changed at the prompt for the second, before
// any of it is recorded, in each way a host program changes a file.
TEST_F(BackupChanges, FolderFileChangedAtThePromptForTheNextDiskette) {
  const struct {
    const char* Name;
    std::function<void(const std::string&)> Change;
  } changes[] = {
      {"cut short before the end of its first part",
       [](const std::string& path) { std::filesystem::resize_file(path, 700000); }},
      {"cut short after its first part",
       [](const std::string& path) { std::filesystem::resize_file(path, 1600000); }},
      {"written in place, the same size",
       [](const std::string& path) {
         const int file = open(path.c_str(), O_WRONLY);
         ASSERT_GE(file, 0);
         ASSERT_EQ(pwrite(file, "changed", 7, 1000), 7);
         close(file);
       }},
      {"replaced by a rename, the same size and time",
       [](const std::string& path) {
         PutHostFile(path + ".new", PatternBytes(2000000, 9));
         ASSERT_EQ(RunCommand("touch -r '" + path + "' '" + path + ".new'"), 0);
         std::filesystem::rename(path + ".new", path);
       }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.Name);
    MakeFolderSource(2000000);
    const std::string grow = Source + "/GROW.DAT";
    const DosChildRun run = RunDosChild(Folder,
                                        {"--drive", "C=" + Source, "--diskettes", "A=" + Box,
                                         "--prompt", "/C", "BACKUP C:\\*.* A: /S"},
                                        StepsChangingAt(2, [&] { change.Change(grow); }));
    EXPECT_EQ(run.Status, 2) << run.Output << run.Errors;
    EXPECT_NE(run.Output.find("\\GROW.DAT: " + std::string(Changed) + "\n"), std::string::npos)
        << run.Output;
    EXPECT_TRUE(ArchiveBitSet("GROW.DAT"));
    EXPECT_FALSE(ArchiveBitSet("A.DAT"));
    EXPECT_FALSE(ArchiveBitSet("Z.DAT"));

    const std::vector<SetDisketteImage> set = SetDiskettesOf(Box);
    ASSERT_FALSE(set.empty());
    const std::map<std::string, std::string> whole = WholeFilesOfSet(set);
    EXPECT_EQ(whole.count("GROW.DAT"), 0u);
    EXPECT_TRUE(whole.count("A.DAT") == 1 && whole.at("A.DAT") == Files.at("A.DAT"));
    EXPECT_TRUE(whole.count("Z.DAT") == 1 && whole.at("Z.DAT") == Files.at("Z.DAT"));
    ExpectPartsAsTheFilesWere(set, Files);
  }
}

// A file across three diskettes cut short at the prompt for the third: its
// first part is on the first diskette, closed already, and no part follows
// it. RESTORE gives the file up and leaves the target's copy as it was.
TEST_F(BackupChanges, FileCutShortAfterItsFirstPartIsOnAClosedDiskette) {
  MakeFolderSource(3000000);
  const std::string grow = Source + "/GROW.DAT";
  const DosChildRun run =
      RunDosChild(Folder,
                  {"--drive", "C=" + Source, "--diskettes", "A=" + Box, "--prompt", "/C",
                   "BACKUP C:\\*.* A: /S"},
                  StepsChangingAt(3, [&] { std::filesystem::resize_file(grow, 2000000); }));
  EXPECT_EQ(run.Status, 2) << run.Output << run.Errors;
  EXPECT_NE(run.Output.find("\\GROW.DAT: " + std::string(Changed) + "\n"), std::string::npos)
      << run.Output;
  EXPECT_TRUE(ArchiveBitSet("GROW.DAT"));
  EXPECT_FALSE(ArchiveBitSet("Z.DAT"));

  const std::vector<SetDisketteImage> set = SetDiskettesOf(Box);
  ASSERT_GE(set.size(), 2u);
  ASSERT_FALSE(set[0].Control.Blocks.empty());
  const std::vector<ControlRecord>& first = set[0].Control.Blocks[0].Records;
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].Name, "GROW.DAT");
  EXPECT_EQ(first[1].Flags, 0x02u);
  const std::map<std::string, std::string> whole = WholeFilesOfSet(set);
  EXPECT_EQ(whole.count("GROW.DAT"), 0u);
  EXPECT_EQ(whole.count("Z.DAT"), 1u);
  ExpectPartsAsTheFilesWere(set, Files);

  // RESTORE onto a folder that holds another GROW.DAT.
  const std::string target = Folder + "/target";
  PutHostFile(target + "/GROW.DAT", "the copy on the target");
  EnableDriveWriting();
  MapDrive('C', target);
  MapDisketteBox('A', Box);
  SelectDrive('C');
  const DosRun restore = RunDosLine("RESTORE A: C:\\*.* /S", "xxxx");
  EXPECT_EQ(restore.ExitCode, 2) << restore.Output;
  EXPECT_NE(restore.Output.find("*** Not able to restore file \\GROW.DAT: its next part is not on "
                                "backup diskette 02 ***"),
            std::string::npos)
      << restore.Output;
  ResetDrives();
  EXPECT_EQ(FileBytes(target + "/GROW.DAT"), "the copy on the target");
  EXPECT_TRUE(FileBytes(target + "/A.DAT") == Files.at("A.DAT"));
  EXPECT_TRUE(FileBytes(target + "/Z.DAT") == Files.at("Z.DAT"));
}

// On a FAT image, a file whose directory entry another program changes at
// the prompt (its date, as a program that rewrote it would): the source
// changes in nothing but the archive bits of the other files.
TEST_F(BackupChanges, FatFileWhoseEntryChangesAtThePrompt) {
  const std::string image = Folder + "/c.img";
  ASSERT_EQ(RunCommand("mkfs.fat -C -F 16 -n CHANGES '" + image + "' 16384"), 0);
  Files = {{"A.DAT", PatternBytes(1000, 1)},
           {"GROW.DAT", PatternBytes(2000000, 2)},
           {"Z.DAT", PatternBytes(3000, 3)}};
  for (const auto& [name, bytes] : Files) {
    PutHostFile(Folder + "/" + name, bytes);
    ASSERT_EQ(RunCommand("mcopy -i '" + image + "' '" + Folder + "/" + name + "' ::/" + name), 0);
  }
  std::string before = FileBytes(image);
  const std::size_t entry = FileEntryAt(image, before, "GROW.DAT");
  ASSERT_NE(entry, std::string::npos);
  const DosChildRun run = RunDosChild(
      Folder,
      {"--drive", "C=" + image, "--diskettes", "A=" + Box, "--prompt", "/C",
       "BACKUP C:\\*.* A: /S"},
      StepsChangingAt(2, [&] {
        // The entry's date, at offset 0x18 of its 32 bytes, a day on.
        const int file = open(image.c_str(), O_WRONLY);
        ASSERT_GE(file, 0);
        before[entry + 0x18] = static_cast<char>(before[entry + 0x18] + 1);
        ASSERT_EQ(pwrite(file, &before[entry + 0x18], 1, static_cast<off_t>(entry + 0x18)), 1);
        close(file);
      }));
  EXPECT_EQ(run.Status, 2) << run.Output << run.Errors;
  EXPECT_NE(run.Output.find("\\GROW.DAT: " + std::string(Changed) + "\n"), std::string::npos)
      << run.Output;
  EXPECT_TRUE(OnlyArchiveBitsCleared(image, before, FileBytes(image), {"A.DAT", "Z.DAT"}));
  const std::vector<SetDisketteImage> set = SetDiskettesOf(Box);
  EXPECT_EQ(WholeFilesOfSet(set).count("GROW.DAT"), 0u);
  ExpectPartsAsTheFilesWere(set, Files);
}

}  // namespace
