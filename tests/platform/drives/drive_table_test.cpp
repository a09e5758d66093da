// The drive table handed to child programs: made from the mapped drives of
// every kind, read back and mapped again to the same drives in the same
// directories; any path comes through; a damaged text is an error, never a
// crash.
#include "platform/drives/drive_table.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/dos_error.h"
#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "tests/support/folder_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// Fixture for tests that map drives from table text and back. Each test gets its own object, so
// the working directory is noted before the test body runs and put back afterwards, even when an
// assertion ends the test early. That matters because a test here moves the whole process into its
// scratch folder, and relative paths in later tests would otherwise resolve there.
class DriveTables : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::current_path(StartFolder); }
  const std::filesystem::path StartFolder = std::filesystem::current_path();
};

TEST_F(DriveTables, TextOfOneDrive) {
  const std::string folder = ScratchFolder();
  std::filesystem::copy_file(FixtureImage("fat_16"), folder + "/c.img");
  // A relative path is handed on as the absolute one it names now.
  std::filesystem::current_path(folder);
  // The name resolves against the scratch folder just entered, so the expected text must hold the
  // folder's full path although only "c.img" was given.
  MapDrive('C', "c.img");
  SelectDrive('C');
  ChangeDirectory("C:\\UTIL\\NORMAL");
  // One drive is written as letter=kind,partition,path,directory. The partition is 0 as none was
  // named, and the directory comes without its drive letter. The current drive follows after a
  // blank.
  EXPECT_EQ(DriveTableText(MappedDriveTable()),
            "C=volume,0," + folder + "/c.img,\\UTIL\\NORMAL current=C");
}

// Every kind of drive, with paths that hold blanks, commas, percent signs,
// equals signs, line ends and bytes that are not UTF-8, read back and mapped
// again in a process that starts with none.
TEST_F(DriveTables, EveryKindComesBackAsItWas) {
  // The literal "%41" must come back as these three characters and not as "A", so a percent sign
  // in a path has to be encoded too.
  const std::string folder = ScratchFolder() + "/odd, name %41 = \"x\"\n\xE9t\xE9";
  std::filesystem::create_directories(folder);
  const std::string volume = folder + "/c 1.img";
  const std::string disk = folder + "/disk,2.img";
  std::filesystem::copy_file(FixtureImage("fat_16"), volume);
  std::filesystem::copy_file(FixtureImage("fat_disk"), disk);
  const std::string host = folder + "/host folder";
  PutHostFile(host + "/sub dir/notes.txt", "n");
  const std::string box = folder + "/box";
  EnableDriveWriting();
  MapDrive('C', volume);
  MapDrive('D', disk, 2);
  MapDrive('F', host);
  MapDisketteBox('A', box);
  ChangeDirectory("C:\\UTIL");
  ChangeDirectory("D:\\DOS\\BIN");
  // The folder "sub dir" is entered by its short name: the blank is dropped and ~1 added. The
  // table hands on this short form.
  ChangeDirectory("F:\\SUBDIR~1");
  SelectDrive('D');

  const DriveTable made = MappedDriveTable();
  const std::string text = DriveTableText(made);
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  EXPECT_EQ(text.find(", name"), std::string::npos) << "a comma of a path is encoded: " << text;
  DriveTable read;
  // These two checks end the test on failure, since the loop below indexes read.Drives by
  // position.
  ASSERT_EQ(ReadDriveTable(text, read), "") << text;
  ASSERT_EQ(read.Drives.size(), 4u);
  EXPECT_EQ(read.CurrentDrive, 'D');
  struct Expected {
    char Letter;
    TableDriveKind Kind;
    int Partition;
    std::string Path;
    std::string Directory;
  };
  // The order is by letter, not by mapping: A was mapped last and still comes first.
  const std::vector<Expected> expected = {
      {'A', TableDriveKind::DisketteBox, 0, box, "\\"},
      {'C', TableDriveKind::Volume, 0, volume, "\\UTIL"},
      {'D', TableDriveKind::Volume, 2, disk, "\\DOS\\BIN"},
      {'F', TableDriveKind::Folder, 0, host, "\\SUBDIR~1"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(std::string(1, expected[i].Letter));
    EXPECT_EQ(read.Drives[i].Letter, expected[i].Letter);
    EXPECT_EQ(read.Drives[i].Kind, expected[i].Kind);
    EXPECT_EQ(read.Drives[i].Partition, expected[i].Partition);
    EXPECT_EQ(read.Drives[i].Path, expected[i].Path);
    EXPECT_EQ(read.Drives[i].Directory, expected[i].Directory);
  }

  // The reset stands in for a new process. Writing is enabled anew after it, before any drive is
  // mapped.
  ResetDrives();
  EnableDriveWriting();
  // Drives are mapped first and directories entered second, as a directory can only be entered on
  // a mapped drive. The empty second argument means that no letter is replaced.
  MapTableDrives(read, "");
  EnterTableDirectories(read, "");
  EXPECT_EQ(CurrentDrive(), 'D');
  EXPECT_EQ(CurrentDirectory('C'), "C:\\UTIL");
  EXPECT_EQ(CurrentDirectory('D'), "D:\\DOS\\BIN");
  EXPECT_EQ(CurrentDirectory('F'), "F:\\SUBDIR~1");
  EXPECT_TRUE(IsDisketteDrive('A'));
  // The name has no leading backslash, so it is found only if F: really stands in SUBDIR~1, where
  // notes.txt lies.
  EXPECT_EQ(FindFirstEntry("F:NOTES.TXT", 0), "NOTES.TXT");
  // Attribute mask 0x07 is read-only, hidden and system (1 + 2 + 4), so the search also matches a
  // file that carries these.
  EXPECT_EQ(FindFirstEntry("D:\\DOS\\COMMAND.COM", 0x07), "COMMAND.COM");
  EXPECT_EQ(VolumeLabelOf('C'), "SIXTEEN");
  EXPECT_EQ(DriveTableText(MappedDriveTable()), text);
}

TEST_F(DriveTables, ReplacedLettersAreLeftToTheCaller) {
  const std::string folder = ScratchFolder();
  std::filesystem::copy_file(FixtureImage("fat_16"), folder + "/c.img");
  DriveTable table;
  // Reading checks the text alone: missing.img does not exist, yet the table is read without an
  // error.
  ASSERT_EQ(ReadDriveTable("C=volume,0," + folder + "/c.img,\\UTIL D=volume,0," + folder +
                               "/missing.img,\\DOS current=D",
                           table),
            "");
  // D is listed as replaced and therefore skipped. Without that, mapping it would fail on the
  // missing image.
  MapTableDrives(table, "D");
  EXPECT_TRUE(DriveIsMapped('C'));
  EXPECT_FALSE(DriveIsMapped('D'));
  MapDrive('D', FixtureImage("fat_32"));
  // D is still made current, but the table's \DOS is not entered on it, since that directory
  // belonged to the drive that was replaced.
  EnterTableDirectories(table, "D");
  EXPECT_EQ(CurrentDrive(), 'D');
  EXPECT_EQ(CurrentDirectory('D'), "D:\\") << "a replaced drive keeps its own directory";
  EXPECT_EQ(CurrentDirectory('C'), "C:\\UTIL");
}

TEST_F(DriveTables, DrivesInMemoryAreNotHandedOn) {
  MapDriveImage('E', FixtureBytes("fat_floppy"));
  SelectDrive('E');
  // The image in memory has no host path to hand on. Although E is current, no "current=" is
  // written either, so the text is empty.
  EXPECT_EQ(DriveTableText(MappedDriveTable()), "");
  DriveTable table;
  // Empty text is a valid table with no drives and a current drive of 0, not a damaged one.
  EXPECT_EQ(ReadDriveTable("", table), "");
  EXPECT_TRUE(table.Drives.empty());
  EXPECT_EQ(table.CurrentDrive, 0);
}

TEST_F(DriveTables, DrivesThatCannotBeMappedAgainSayWhich) {
  const std::string folder = ScratchFolder();
  std::filesystem::copy_file(FixtureImage("fat_16"), folder + "/c.img");
  std::filesystem::create_directories(folder + "/dir");
  struct Case {
    std::string Text;
    std::string Message;  // a part of the error's message
  };
  // All four texts are well formed and fail only against the host: a missing image, a file named
  // as a folder, a folder named as a volume, and a partition that the image cannot be mapped with.
  const std::vector<Case> cases = {
      {"C=volume,0," + folder + "/gone.img,\\ current=C", "drive C: (" + folder + "/gone.img)"},
      {"C=folder,0," + folder + "/c.img,\\ current=C", "is no folder now"},
      {"C=volume,0," + folder + "/dir,\\ current=C", "is a folder now"},
      {"C=volume,3," + folder + "/c.img,\\ current=C", "drive C: ("},
  };
  for (const Case& c : cases) {
    ResetDrives();
    DriveTable table;
    ASSERT_EQ(ReadDriveTable(c.Text, table), "") << c.Text;
    const std::string message = ErrorMessageOf([&] { MapTableDrives(table, ""); });
    EXPECT_NE(message.find(c.Message), std::string::npos) << c.Text << ": " << message;
  }
  ResetDrives();
  DriveTable table;
  ASSERT_EQ(ReadDriveTable("C=volume,0," + folder + "/c.img,\\NOWHERE current=C", table), "");
  // A directory that does not exist is no obstacle to mapping. It shows up only when the
  // directories are entered.
  MapTableDrives(table, "");
  const std::string message = ErrorMessageOf([&] { EnterTableDirectories(table, ""); });
  EXPECT_NE(message.find("C:\\NOWHERE"), std::string::npos) << message;
}

// A folder mapped with the emulators' view is handed on as such, so that
// our DOS started with the table sees its files as the program that
// started it does: a file changed on the host since its backup record is
// changed on the one drive, backed up on the other.
TEST_F(DriveTables, TheEmulatorsViewOfAFolderIsHandedOn) {
  const std::string folder = ScratchFolder();
  for (const char* name : {"seen", "plain"}) {
    const std::string file = folder + "/" + name + "/EDITED.TXT";
    PutHostFile(file, "changed since");
    SetDosAttributeValue(file, "0x00");
    // The record cannot match the file: it says one byte, while "changed since" has 13. The file
    // therefore counts as changed since its backup.
    const std::string record = "v1 size=1 mtime=1.000000000 ino=1";
    ASSERT_EQ(lsetxattr(file.c_str(), "user.stashfix.backup", record.data(), record.size(), 0), 0);
  }
  // E is mapped first and becomes the current drive without a SelectDrive, hence "current=E"
  // below.
  MapDrive('E', folder + "/seen", 0, FolderView::Emulators);
  MapDrive('F', folder + "/plain");
  const std::string text = DriveTableText(MappedDriveTable());
  EXPECT_EQ(text, "E=emulator-folder,0," + folder + "/seen,\\ F=folder,0," + folder +
                      "/plain,\\ current=E");
  DriveTable read;
  ASSERT_EQ(ReadDriveTable(text, read), "");
  ASSERT_EQ(read.Drives.size(), 2u);
  // Both kinds of text read back as Folder; the view alone tells them apart.
  EXPECT_EQ(read.Drives[0].Kind, TableDriveKind::Folder);
  EXPECT_EQ(read.Drives[0].View, FolderView::Emulators);
  EXPECT_EQ(read.Drives[1].View, FolderView::BackupRecords);
  ResetDrives();
  MapTableDrives(read, "");
  // The emulators' view gives the stored 0x00 as it is. The other view weighs the outdated record
  // and reports the archive bit, 0x20.
  EXPECT_EQ(int{GetAttributes("E:\\EDITED.TXT")}, 0x00);
  EXPECT_EQ(int{GetAttributes("F:\\EDITED.TXT")}, 0x20);
  EXPECT_EQ(DriveTableText(MappedDriveTable()), text);
}

TEST_F(DriveTables, DamagedTextsAreRefused) {
  // Each text breaks one rule or more: letters are capitals and appear once, "current=" comes
  // once, last, and names a listed drive, single blanks separate the parts, paths are absolute,
  // directories begin with a backslash, and a percent sign needs two hex digits that are not 00.
  const std::vector<std::string> damaged = {
      "C",
      "C=",
      "current=C",
      "C=volume,0,/x.img,\\",
      "C=volume,0,/x.img,\\ current=D",
      "C=volume,0,/x.img,\\ current=C current=C",
      "C=volume,0,/x.img,\\ current=",
      "C=volume,0,/x.img,\\ current=c",
      "c=volume,0,/x.img,\\ current=c",
      "C=volume,0,/x.img,\\ C=volume,0,/y.img,\\ current=C",
      "C=disk,0,/x.img,\\ current=C",
      "C=volume,5,/x.img,\\ current=C",
      "C=volume,-1,/x.img,\\ current=C",
      "C=volume,,/x.img,\\ current=C",
      "C=folder,1,/x,\\ current=C",
      "C=emulator-folder,1,/x,\\ current=C",
      "C=emulator-volume,0,/x.img,\\ current=C",
      "C=diskettes,0,/box,\\ current=C",
      "C=volume,0,x.img,\\ current=C",
      "C=volume,0,,\\ current=C",
      "C=volume,0,/x.img, current=C",
      "C=volume,0,/x.img,UTIL current=C",
      "C=volume,0,/x%2.img,\\ current=C",
      "C=volume,0,/x%zz.img,\\ current=C",
      "C=volume,0,/x%00.img,\\ current=C",
      "C=volume,0,/x.img,\\ current=C ",
      " C=volume,0,/x.img,\\ current=C",
      "C=volume,0,/x.img,\\  current=C",
      "C=volume,0,/x y.img,\\ current=C",
      "C=volume,0,/x.img,\\,more current=C",
      "C=volume,0,/x.img current=C",
  };
  for (const std::string& text : damaged) {
    DriveTable table;
    // The preset letter shows that a refused text also clears what the table held before.
    table.CurrentDrive = 'Q';
    EXPECT_NE(ReadDriveTable(text, table), "") << "'" << text << "'";
    EXPECT_TRUE(table.Drives.empty()) << text;
    EXPECT_EQ(table.CurrentDrive, 0) << text;
  }
  // Every cut and every changed byte of a good text is read or refused.
  const std::string good =
      "A=diskettes,0,/b%20x,\\ C=volume,2,/d/c.img,\\UTIL%82 F=folder,0,/h,\\ current=C";
  DriveTable table;
  ASSERT_EQ(ReadDriveTable(good, table), "");
  // The fixed seed gives the same changed bytes on each run, so a failure can be repeated.
  std::mt19937 random(1993);
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    DriveTable cutTable;
    const std::string problem = ReadDriveTable(good.substr(0, cut), cutTable);
    // Only the cut at 0 is read, as the empty table. Any other cut loses at least the final
    // letter, so no complete "current=C" is left.
    EXPECT_EQ(problem.empty(), cut == 0) << good.substr(0, cut);
    for (int change = 0; change < 8; ++change) {
      std::string changed = good;
      // The cut position doubles as the place of the changed byte. The byte drawn may equal the
      // old one, which leaves a good text.
      changed[cut] = static_cast<char>(random() % 256);
      DriveTable changedTable;
      if (ReadDriveTable(changed, changedTable).empty()) {
        // A changed text that is still a table is one: written out and read
        // again it is the same table.
        const std::string again = DriveTableText(changedTable);
        DriveTable againTable;
        EXPECT_EQ(ReadDriveTable(again, againTable), "") << again;
        // The rewritten text is compared with its own second writing, not with the changed input,
        // which may spell the same table differently.
        EXPECT_EQ(DriveTableText(againTable), again);
        EXPECT_FALSE(changedTable.Drives.empty());
      }
    }
  }
}

}  // namespace
