// Our DOS on a folder drive whose files a Linux program changes: BACKUP
// records each file it marks backed up, and a file rewritten since (its
// size the same) has its archive bit set for ATTRIB, DIR /A:A and BACKUP /M
// alike; user.DOSATTRIB holds exactly what the emulators write; and in the
// emulators' view the archive bits are theirs alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "tests/support/dos_runs.h"
#include "tests/support/folder_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

class FolderChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string scratch = ScratchFolder();
    Folder = scratch + "/c";
    Box = scratch + "/box";
    PutHostFile(Folder + "/DOCS/EDITED.TXT", "first draft\n");
    PutHostFile(Folder + "/DOCS/KEPT.TXT", "left alone\n");
    PutHostFile(Folder + "/DOCS/Long Name.text", "long name\n");
  }

  void Map(FolderView view = FolderView::BackupRecords) {
    ResetEverything();
    EnableDriveWriting();
    MapDrive('C', Folder, 0, view);
    MapDisketteBox('A', Box);
    SelectDrive('C');
  }
  std::string Folder;
  std::string Box;
};

TEST_F(FolderChanges, ALinuxEditIsAChangeForAttribDirAndBackup) {
  Map();
  const DosRun backup = RunDosLine("BACKUP C:\\*.* A: /S", "kk");
  ASSERT_EQ(backup.ExitCode, 0) << backup.Output;
  for (const char* name : {"EDITED.TXT", "KEPT.TXT", "Long Name.text"}) {
    const std::string path = Folder + "/DOCS/" + name;
    EXPECT_EQ(DosAttributeValueOf(path), "0x00") << name;
    EXPECT_EQ(BackupRecordValueOf(path), ExpectedBackupRecord(path)) << name;
  }

  // An editor that writes the file in place, the same number of bytes.
  std::ofstream(Folder + "/DOCS/EDITED.TXT", std::ios::binary) << "final draft\n";
  const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (Folder + "/DOCS/EDITED.TXT").c_str(), later, 0), 0);
  Map();
  const DosRun attrib = RunDosLine("ATTRIB C:\\DOCS\\*.*");
  EXPECT_EQ(attrib.Output,
            "  A          C:\\DOCS\\EDITED.TXT\n"
            "             C:\\DOCS\\KEPT.TXT\n"
            "             C:\\DOCS\\LONGNA~1.TEX\n")
      << attrib.Output;
  const DosRun dir = RunDosLine("DIR C:\\DOCS /A:A");
  EXPECT_NE(dir.Output.find("EDITED   TXT"), std::string::npos) << dir.Output;
  EXPECT_EQ(dir.Output.find("KEPT"), std::string::npos) << dir.Output;
  EXPECT_NE(dir.Output.find("1 file(s)"), std::string::npos) << dir.Output;
  EXPECT_EQ(DosAttributeValueOf(Folder + "/DOCS/EDITED.TXT"), "0x00")
      << "what the emulators see is left as they wrote it";

  // The emulators' view sees what the emulators see.
  Map(FolderView::Emulators);
  EXPECT_EQ(RunDosLine("ATTRIB C:\\DOCS\\EDITED.TXT").Output,
            "             C:\\DOCS\\EDITED.TXT\n");
  EXPECT_EQ(RunDosLine("BACKUP C:\\*.* A: /S /M").ExitCode, 1) << "no files found";

  Map();
  const DosRun again = RunDosLine("BACKUP C:\\*.* A: /S /M", "kk");
  EXPECT_EQ(again.ExitCode, 0) << again.Output;
  EXPECT_NE(again.Output.find("\\DOCS\\EDITED.TXT"), std::string::npos) << again.Output;
  EXPECT_EQ(again.Output.find("KEPT.TXT"), std::string::npos) << again.Output;
  EXPECT_EQ(BackupRecordValueOf(Folder + "/DOCS/EDITED.TXT"),
            ExpectedBackupRecord(Folder + "/DOCS/EDITED.TXT"));
  Map();
  EXPECT_EQ(RunDosLine("ATTRIB C:\\DOCS\\EDITED.TXT").Output,
            "             C:\\DOCS\\EDITED.TXT\n");
}

}  // namespace
