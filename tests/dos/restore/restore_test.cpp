// RESTORE on sets laid out by hand from the format's tables on diskette
// images made by mkfs.fat and mtools (tests/dos/sets/hand_backup_sets.h):
// what it writes is read back by mtools and passes fsck.fat, the diskettes
// are asked for and checked, and nothing is written from a diskette that
// is not the one the set needs.
#include "dos/restore/restore_command.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dos/sets/backup_sets_in_box.h"
#include "dos/shell/interpreter.h"
#include "platform/core/clock.h"
#include "platform/core/dos_error.h"
#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "platform/fat/volume_file.h"
#include "platform/pc/console.h"
#include "tests/dos/sets/hand_backup_sets.h"
#include "tests/support/dos_runs.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/folder_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

const DosStamp MarchFirst{PackDosDate(1993, 3, 1), PackDosTime(9, 15, 20)};
const DosStamp NewYear{PackDosDate(1992, 12, 31), PackDosTime(23, 59, 58)};

// The tree most tests back up: files of every attribute, an empty one, the
// system files (which never go back into the root), one file over two
// diskettes and one over three at 100,000 data bytes a diskette.
std::vector<HandFile> SampleFiles() {
  return {
      {"", "AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n", 0x20, MarchFirst},
      {"", "IO.SYS", PatternBytes(3000, 1), 0x27, NewYear},
      {"", "CONFIG.SYS", "FILES=30\r\n", 0x21, NewYear},
      {"DOS", "COMMAND.COM", PatternBytes(5000, 2), 0x20, NewYear},
      {"DOS", "EMPTY.DAT", "", 0x20, MarchFirst},
      {"UTIL", "HIDDEN.DAT", PatternBytes(2000, 5), 0x22, MarchFirst},
      {"UTIL", "BIG.DAT", PatternBytes(250000, 3), 0x20, MarchFirst},
      {"UTIL\\NEW", "NOTE.TXT", "remember\r\n", 0x00, NewYear},
      {"UTIL\\NEW", "SYSTEM.DAT", PatternBytes(700, 6), 0x24, MarchFirst},
      {"WORK", "REPORT.DOC", PatternBytes(100000, 4), 0x20, MarchFirst},
  };
}
constexpr std::uint32_t SampleCapacity = 100000;

std::string PathOf(const HandFile& file) {
  return "\\" + (file.Directory.empty() ? "" : file.Directory + "\\") + file.Name;
}

::testing::AssertionResult FsckFindsNothing(const std::string& image) {
  const FsckReport report = RunFsck(image);
  if (report.Status == 0 && report.Findings.empty())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "fsck.fat -n " << image << " said:\n" << report.Output;
}

// Checks that mtools reads each file of files as it was backed up: its
// bytes, date and time, and its attributes without the archive bit.
void ExpectRestored(const std::map<std::string, MtoolsItem>& tree,
                    const std::vector<HandFile>& files) {
  for (const HandFile& file : files) {
    const std::string path = PathOf(file);
    SCOPED_TRACE(path);
    const auto found = tree.find(path);
    ASSERT_NE(found, tree.end()) << "not on the target";
    EXPECT_TRUE(found->second.Bytes == file.Bytes) << "bytes differ";
    EXPECT_EQ(int{found->second.Entry.Attributes}, file.Attributes & 0x07);
    EXPECT_EQ(found->second.Stamp.Date, file.Stamp.Date);
    EXPECT_EQ(found->second.Stamp.Time, file.Stamp.Time);
  }
}

// The paths of the files mtools reads (not the directories).
std::vector<std::string> FilePaths(const std::map<std::string, MtoolsItem>& tree) {
  std::vector<std::string> paths;
  for (const auto& [path, item] : tree) {
    if (!item.Directory)
      paths.push_back(path);
  }
  return paths;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return lines;
}

bool HasLine(const std::string& output, const std::string& line) {
  const std::vector<std::string> lines = Lines(output);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnableDriveWriting();
    SetDateAndTime(6, 1, 2025, TimeOfDay{10, 0, 0, 0});
    Box = ScratchFolder() + "/box";
    fs::create_directories(Box);
  }

  // The diskettes as the box's images from firstImage on.
  void PutInBox(const std::vector<HandDiskette>& diskettes, int firstImage = 1) {
    for (std::size_t i = 0; i < diskettes.size(); ++i)
      MakeSetDisketteImage(BoxImage(Box, firstImage + static_cast<int>(i)), diskettes[i]);
  }
  // The bytes of every image of the box, to see that RESTORE wrote none.
  std::vector<std::string> BoxBytes() const {
    std::vector<std::string> images;
    for (int number = 1; fs::exists(BoxImage(Box, number)); ++number)
      images.push_back(FileBytes(BoxImage(Box, number)));
    return images;
  }
  // A fresh target image (FAT12, FAT16 or FAT32 of WriteTestVolumes),
  // mapped as C:; with a tree, the few files MakeWriteTestVolume puts there.
  std::string MapTarget(std::size_t kind = 1, bool withTree = false) {
    const WriteTestVolume& volume = WriteTestVolumes()[kind];
    const std::string image = ScratchFolder() + "/" + volume.Name + ".img";
    MakeWriteTestVolume(volume, image, withTree);
    MapDrive('C', image);
    SelectDrive('C');
    return image;
  }

  std::string Box;
};

// A whole set over four diskettes restored onto freshly made empty images
// of each FAT type: mtools reads the same tree, bytes, dates and times and
// the attributes without the archive bit; the system files stay out of
// the root; fsck.fat finds nothing on the target or the diskettes, which
// are not written at all.
TEST_F(RestoreTest, WholeSetOntoFreshImages) {
  const std::vector<HandFile> files = SampleFiles();
  const std::vector<HandDiskette> diskettes = LayOutSet(files, SampleCapacity);
  ASSERT_EQ(diskettes.size(), 4u);
  PutInBox(diskettes);
  const std::vector<std::string> boxBefore = BoxBytes();
  for (std::size_t kind = 0; kind < WriteTestVolumes().size(); ++kind) {
    SCOPED_TRACE(WriteTestVolumes()[kind].Name);
    ResetDrives();
    EnableDriveWriting();
    const std::string target = MapTarget(kind);
    MapDisketteBox('A', Box);
    const DosRun run = RunDosLine("RESTORE A: C:\\*.* /S", "abcd");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    for (int number = 1; number <= 4; ++number) {
      EXPECT_TRUE(HasLine(run.Output, "Insert backup diskette 0" + std::to_string(number) +
                                          " in drive A: (DISK000" + std::to_string(number) +
                                          ".IMG)"))
          << run.Output;
      EXPECT_TRUE(HasLine(run.Output, "Diskette: 0" + std::to_string(number))) << run.Output;
    }
    EXPECT_TRUE(HasLine(run.Output, "*** Files were backed up 03-05-1993 ***")) << run.Output;
    EXPECT_TRUE(HasLine(run.Output, "*** Restoring files from drive A: ***")) << run.Output;
    EXPECT_FALSE(HasLine(run.Output, "\\IO.SYS")) << run.Output;
    ResetDrives();
    EXPECT_TRUE(FsckFindsNothing(target));
    const auto tree = MtoolsTree(target);
    std::vector<HandFile> restored = files;
    restored.erase(restored.begin() + 1);  // IO.SYS
    ExpectRestored(tree, restored);
    std::vector<std::string> expectedPaths;
    for (const HandFile& file : restored)
      expectedPaths.push_back(PathOf(file));
    std::sort(expectedPaths.begin(), expectedPaths.end());
    EXPECT_EQ(FilePaths(tree), expectedPaths);
    for (const char* directory : {"\\DOS", "\\UTIL", "\\UTIL\\NEW", "\\WORK"})
      EXPECT_TRUE(tree.count(directory) && tree.at(directory).Directory) << directory;
  }
  EXPECT_TRUE(BoxBytes() == boxBefore) << "a diskette was written";
  for (int number = 1; number <= 4; ++number)
    EXPECT_TRUE(FsckFindsNothing(BoxImage(Box, number)));
}

// The whole conversation of a small set over two diskettes, line by line.
TEST_F(RestoreTest, WhatItSaysAndAsks) {
  const std::vector<HandFile> files = {
      {"", "A.TXT", "first", 0x20, MarchFirst},
      {"UTIL", "B.DAT", PatternBytes(3000, 7), 0x20, MarchFirst},
      {"UTIL", "C.TXT", "third", 0x20, MarchFirst},
  };
  PutInBox(LayOutSet(files, 2000));
  // A box names each image it takes and goes on; with --prompt it waits
  // for a key at each, as a diskette drive does.
  for (const bool prompted : {false, true}) {
    SCOPED_TRACE(prompted ? "with --prompt" : "a box alone");
    ResetDrives();
    EnableDriveWriting();
    MapTarget();
    MapDisketteBox('A', Box);
    const std::string key = prompted ? "Strike any key when ready \n" : "";
    const DosRun run = prompted ? RunDosLineWithPrompts("restore a: c:\\*.* /s", "  ")
                                : RunDosLine("restore a: c:\\*.* /s");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output,
              "\n"
              "Insert backup diskette 01 in drive A: (DISK0001.IMG)\n" +
                  key +
                  "\n"
                  "*** Files were backed up 03-05-1993 ***\n"
                  "\n"
                  "*** Restoring files from drive A: ***\n"
                  "Diskette: 01\n"
                  "\\A.TXT\n"
                  "\\UTIL\\B.DAT\n"
                  "\n"
                  "Insert backup diskette 02 in drive A: (DISK0002.IMG)\n" +
                  key +
                  "Diskette: 02\n"
                  "\\UTIL\\B.DAT\n"
                  "\\UTIL\\C.TXT\n");
    EXPECT_EQ(GetDosFile("C:\\UTIL\\B.DAT"), files[1].Bytes);
  }
}

// The target's writes are one group commit: however many files and
// directories the set holds, four flushes of the target (FSInfo's free count
// marked unknown, the files' data and chains, the entries that reach them,
// FSInfo's count set right), the last the end of the command.
TEST_F(RestoreTest, FourFlushesForTheWholeSet) {
  for (const int count : {2, 20, 60}) {
    SCOPED_TRACE(std::to_string(count) + " files");
    std::vector<HandFile> files;
    for (int i = 0; i < count; ++i)
      files.push_back({i % 3 == 0 ? "DATA" : "DATA\\MORE", "F" + std::to_string(i) + ".DAT",
                       PatternBytes(static_cast<std::size_t>(900 + 10 * i), i),
                       static_cast<std::uint8_t>(i % 2 == 0 ? 0x20 : 0x21), MarchFirst});
    fs::remove_all(Box);
    PutInBox(LayOutSet(files, 1000000));
    ResetDrives();
    EnableDriveWriting();
    const std::string target = MapTarget(2);
    MapDisketteBox('A', Box);
    StartVolumeWriteLog();
    const DosRun run = RunDosLine("RESTORE A: C:\\*.* /S", "x");
    const std::vector<VolumeWriteRecord> log = TakeVolumeWriteLog();
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    const auto flushes = std::count_if(
        log.begin(), log.end(), [](const VolumeWriteRecord& record) { return record.Flush; });
    EXPECT_EQ(flushes, 4);
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().Flush);
    ResetDrives();
    EXPECT_TRUE(FsckFindsNothing(target));
    ExpectRestored(MtoolsTree(target), files);
  }
}

// What becomes of one file of a set on the target: its backed-up bytes,
// what was there before, or nothing.
std::string FateOf(const std::map<std::string, MtoolsItem>& tree, const std::string& path,
                   const std::string& restored, const std::string& old) {
  const auto found = tree.find(path);
  if (found == tree.end())
    return "absent";
  if (found->second.Bytes == restored)
    return "restored";
  return found->second.Bytes == old ? "old" : "changed";
}

// Which files each form of the command line restores, from one set onto
// copies of one target that holds some of them already: an old file with
// the archive bit clear, a newer one with it set, a read-only one; the
// rest missing. "r" restored, "o" the old file kept, "-" absent, for
// \A.TXT, \B.TXT, \UTIL\C.TXT, \UTIL\E.DOC and \UTIL\NEW\D.TXT.
TEST_F(RestoreTest, SwitchesChooseTheFiles) {
  const std::vector<HandFile> files = {
      {"", "A.TXT", "backed-up A", 0x20, MarchFirst},
      {"", "B.TXT", "backed-up B", 0x20, MarchFirst},
      {"UTIL", "C.TXT", "backed-up C", 0x21, MarchFirst},
      {"UTIL", "E.DOC", "backed-up E", 0x20, MarchFirst},
      {"UTIL\\NEW", "D.TXT", "backed-up D", 0x20, MarchFirst},
  };
  PutInBox(LayOutSet(files, 100000));
  const std::string pristine = ScratchFolder() + "/target.img";
  MakeWriteTestVolume(WriteTestVolumes()[1], pristine, false);
  PutFileOnImage(pristine, "A.TXT", "old A", {PackDosDate(1992, 6, 1), PackDosTime(8, 0, 0)}, 0x00);
  PutFileOnImage(pristine, "B.TXT", "old B", {PackDosDate(1994, 1, 1), PackDosTime(20, 0, 0)},
                 0x20);
  PutFileOnImage(pristine, "UTIL\\C.TXT", "old C", {PackDosDate(1993, 3, 1), PackDosTime(12, 0, 0)},
                 0x01);
  const struct {
    const char* Line;
    const char* Keys;
    const char* Fates;  // A B C E D
    int ExitCode;
  } cases[] = {
      {"RESTORE A: C:\\*.*", "k", "rro--", 0},
      {"RESTORE A: C:\\", "k", "rro--", 0},
      {"RESTORE A: C:\\UTIL\\*.*", "k", "oorr-", 0},
      {"RESTORE A: C:\\UTIL", "k", "oorr-", 0},  // an existing directory
      {"RESTORE A: C:\\UTIL\\*.* /S", "k", "oorrr", 0},
      {"RESTORE A: C:\\*.TXT /S", "k", "rrr-r", 0},
      {"RESTORE A: C:\\UTIL\\E.DOC", "k", "ooor-", 0},
      {"RESTORE A: C:\\*.* /S /N", "k", "ooorr", 0},
      {"RESTORE A: C:\\*.* /S /M", "k", "ororr", 0},
      {"RESTORE A: C:\\*.* /S /B:12-31-1992", "k", "roorr", 0},
      {"RESTORE A: C:\\*.* /S /A:03-01-93", "k", "orrrr", 0},
      {"RESTORE A: C:\\*.* /S /A:03-02-93", "k", "ororr", 0},
      {"RESTORE A: C:\\*.* /S /L:10:00", "k", "orrrr", 0},
      {"RESTORE A: C:\\*.* /S /E:10:00", "k", "roorr", 0},
      {"RESTORE A: C:\\*.* /S /E:12:00 /L:12:00", "k", "oorrr", 0},
      {"RESTORE A: C:\\*.* /S /P", "knY", "rorrr", 0},
      {"RESTORE A: C:\\*.* /S /P", "kyq?n", "rrorr", 0},
      {"RESTORE A: C:\\*.* /S /D", "k", "ooo--", 0},
      {"RESTORE A: C:\\B.TXT /N", "k", "ooo--", 1},
      {"RESTORE A: C:\\NOTHERE\\*.* /S", "k", "ooo--", 1},
  };
  const std::string names[] = {"\\A.TXT", "\\B.TXT", "\\UTIL\\C.TXT", "\\UTIL\\E.DOC",
                               "\\UTIL\\NEW\\D.TXT"};
  const std::string olds[] = {"old A", "old B", "old C", "", ""};
  const int backedUp[] = {0, 1, 2, 3, 4};
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.Line) + " keys " + test.Keys);
    const std::string image = ScratchFolder() + "/target.img";
    fs::copy_file(pristine, image);
    ResetDrives();
    EnableDriveWriting();
    MapDrive('C', image);
    SelectDrive('C');
    MapDisketteBox('A', Box);
    const DosRun run = RunDosLine(test.Line, test.Keys);
    EXPECT_EQ(run.ExitCode, test.ExitCode) << run.Output;
    ResetDrives();
    EXPECT_TRUE(FsckFindsNothing(image));
    const auto tree = MtoolsTree(image);
    std::string fates;
    for (int i = 0; i < 5; ++i) {
      const std::string fate =
          FateOf(tree, names[i], files[static_cast<std::size_t>(backedUp[i])].Bytes, olds[i]);
      fates += fate == "restored" ? 'r' : fate == "old" ? 'o' : fate == "absent" ? '-' : '?';
    }
    EXPECT_EQ(fates, test.Fates) << run.Output;
    if (fates[2] == 'r') {
      EXPECT_EQ(int{tree.at("\\UTIL\\C.TXT").Entry.Attributes}, 0x01) << "read-only as backed up";
    }
    if (test.ExitCode == 1) {
      EXPECT_TRUE(HasLine(run.Output, "Warning! No files were found to restore")) << run.Output;
    }
  }
}

// /P asks before replacing a read-only file or one changed since the
// backup, and takes one key, Y or N; /D lists without asking or writing.
TEST_F(RestoreTest, PromptsOfSlashPAndTheListOfSlashD) {
  const std::vector<HandFile> files = {
      {"", "B.TXT", "backed-up B", 0x20, MarchFirst},
      {"UTIL", "C.TXT", "backed-up C", 0x20, MarchFirst},
      {"UTIL", "NEW.TXT", "new", 0x20, MarchFirst},
  };
  PutInBox(LayOutSet(files, 100000));
  const std::string image = MapTarget(1);
  ResetDrives();
  PutFileOnImage(image, "B.TXT", "old B", MarchFirst, 0x20);
  PutFileOnImage(image, "UTIL\\C.TXT", "old C", MarchFirst, 0x01);
  const std::string before = FileBytes(image);
  EnableDriveWriting();
  MapDrive('C', image);
  MapDisketteBox('A', Box);
  const DosRun listed = RunDosLineWithPrompts("RESTORE A: C:\\*.* /S /D /P", "k");
  EXPECT_EQ(listed.ExitCode, 0);
  EXPECT_EQ(listed.Output,
            "\n"
            "Insert backup diskette 01 in drive A: (DISK0001.IMG)\n"
            "Strike any key when ready \n"
            "\n"
            "*** Files were backed up 03-05-1993 ***\n"
            "\n"
            "*** Listing files on drive A: ***\n"
            "Diskette: 01\n"
            "\\B.TXT\n"
            "\\UTIL\\C.TXT\n"
            "\\UTIL\\NEW.TXT\n");
  ResetDrives();
  EXPECT_TRUE(FileBytes(image) == before) << "/D wrote to the target";
  EnableDriveWriting();
  MapDrive('C', image);
  MapDisketteBox('A', Box);
  const DosRun asked = RunDosLineWithPrompts("RESTORE A: C:\\*.* /S /P", "kxNy");
  EXPECT_EQ(asked.ExitCode, 0);
  const std::string expected =
      "Diskette: 01\n"
      "WARNING! File \\B.TXT\n"
      "was changed after it was backed up\n"
      "Replace the file (Y/N)?N\n"
      "WARNING! File \\UTIL\\C.TXT\n"
      "is a read-only file\n"
      "Replace the file (Y/N)?Y\n"
      "\\UTIL\\C.TXT\n"
      "\\UTIL\\NEW.TXT\n";
  ASSERT_GE(asked.Output.size(), expected.size());
  EXPECT_EQ(asked.Output.substr(asked.Output.size() - expected.size()), expected) << asked.Output;
  EXPECT_EQ(GetDosFile("C:\\B.TXT"), "old B");
  EXPECT_EQ(GetDosFile("C:\\UTIL\\C.TXT"), "backed-up C");
  EXPECT_EQ(int{GetAttributes("C:\\UTIL\\C.TXT")}, 0x00);
}

// Four diskettes at 1,000 data bytes: A and BIG's first part; BIG's second;
// MID's first; MID's second and Z.
std::vector<HandFile> ChainFiles() {
  return {
      {"", "A.TXT", PatternBytes(500, 11), 0x20, MarchFirst},
      {"", "BIG.DAT", PatternBytes(1500, 12), 0x20, MarchFirst},
      {"", "MID.DAT", PatternBytes(1200, 13), 0x20, MarchFirst},
      {"", "Z.TXT", PatternBytes(100, 14), 0x20, MarchFirst},
  };
}

// The target holds an old BIG.DAT, which a BIG.DAT given up must leave as
// it was: bytes, date, time and attributes.
const std::string OldBigBytes = "the old BIG.DAT";
const DosStamp OldBigStamp{PackDosDate(1990, 5, 6), PackDosTime(7, 8, 10)};

class DisketteChecks : public RestoreTest {
 protected:
  std::string MapTargetWithOldBig() {
    const std::string image = ScratchFolder() + "/target.img";
    MakeWriteTestVolume(WriteTestVolumes()[0], image, false);
    PutFileOnImage(image, "BIG.DAT", OldBigBytes, OldBigStamp, 0x21);
    MapDrive('C', image);
    SelectDrive('C');
    return image;
  }
  // After the run: the target is sound, its BIG.DAT the old one, and the
  // files it holds those listed.
  void ExpectTarget(const std::string& image, const std::vector<std::string>& paths) {
    ResetDrives();
    EXPECT_TRUE(FsckFindsNothing(image));
    const auto tree = MtoolsTree(image);
    ASSERT_TRUE(tree.count("\\BIG.DAT"));
    const MtoolsItem& big = tree.at("\\BIG.DAT");
    EXPECT_EQ(big.Bytes, OldBigBytes);
    EXPECT_EQ(big.Stamp.Date, OldBigStamp.Date);
    EXPECT_EQ(big.Stamp.Time, OldBigStamp.Time);
    EXPECT_EQ(int{big.Entry.Attributes}, 0x21);
    std::vector<std::string> expected = paths;
    expected.push_back("\\BIG.DAT");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilePaths(tree), expected);
  }
};

// Diskette 04 where 02 is asked for: DOS's warning and its choice, then it
// is restored as it is. BIG.DAT, which went on to diskette 02, is given up
// and the old one kept; MID.DAT's second part, whose start is on the
// missing diskette 03, is passed over; Z.TXT is restored.
TEST_F(DisketteChecks, OutOfSequenceIsWarnedAndRestoredAsItIs) {
  const std::vector<HandDiskette> diskettes = LayOutSet(ChainFiles(), 1000);
  ASSERT_EQ(diskettes.size(), 4u);
  PutInBox({diskettes[0], diskettes[3]});
  const std::string image = MapTargetWithOldBig();
  MapDisketteBox('A', Box);
  const DosRun run = RunDosLineWithPrompts("RESTORE A: C:\\*.*", "kkk");
  EXPECT_EQ(run.ExitCode, 2) << run.Output;
  const std::string expected =
      "Insert backup diskette 02 in drive A: (DISK0002.IMG)\n"
      "Strike any key when ready \n"
      "WARNING! Diskette is out of sequence\n"
      "Replace diskette or continue if OK\n"
      "Strike any key when ready \n"
      "*** Not able to restore file \\BIG.DAT: its next part is not on backup diskette 04 ***\n"
      "Diskette: 04\n"
      "*** Not able to restore file \\MID.DAT: its start is on a diskette not read ***\n"
      "\\Z.TXT\n";
  EXPECT_NE(run.Output.find(expected), std::string::npos) << run.Output;
  ExpectTarget(image, {"\\A.TXT", "\\Z.TXT"});
}

// Without --prompt no one can say a box's diskette out of sequence is OK:
// the set ends there, what was restored whole stays, BIG.DAT is given up.
TEST_F(DisketteChecks, OutOfSequenceInABoxWithoutPromptsEndsTheSet) {
  const std::vector<HandDiskette> diskettes = LayOutSet(ChainFiles(), 1000);
  PutInBox({diskettes[0], diskettes[3]});
  const std::string image = MapTargetWithOldBig();
  MapDisketteBox('A', Box);
  const DosRun run = RunDosLine("RESTORE A: C:\\*.*");
  EXPECT_EQ(run.ExitCode, 4) << run.Output;
  EXPECT_NE(run.Output.find("Insert backup diskette 02 in drive A: (DISK0002.IMG)\n"
                            "WARNING! Diskette is out of sequence\n"
                            "DISK0002.IMG holds backup diskette 04, not 02: the set ends here\n"),
            std::string::npos)
      << run.Output;
  ExpectTarget(image, {"\\A.TXT"});
}

// The box holds no image for diskette 02: what diskette 01 held whole is
// restored, BIG.DAT given up, and the command ends with exit code 4.
TEST_F(DisketteChecks, MissingDisketteEndsTheSet) {
  PutInBox({LayOutSet(ChainFiles(), 1000)[0]});
  const std::string image = MapTargetWithOldBig();
  MapDisketteBox('A', Box);
  const DosRun run = RunDosLine("RESTORE A: C:\\*.*", "kk");
  EXPECT_EQ(run.ExitCode, 4) << run.Output;
  EXPECT_TRUE(HasLine(
      run.Output, "Backup diskette 02 is not in the diskette box of drive A: (no DISK0002.IMG)"))
      << run.Output;
  EXPECT_TRUE(HasLine(run.Output,
                      "*** Not able to restore file \\BIG.DAT: its next part is on "
                      "backup diskette 02 ***"))
      << run.Output;
  ExpectTarget(image, {"\\A.TXT"});
}

// Diskette 02 of another set, whose first part looks like BIG.DAT's next
// but is another file of that name (another size, date, time or part
// number): nothing is written from it, BIG.DAT is given up, the old one
// kept, and the command ends.
TEST_F(DisketteChecks, DisketteOfAnotherSetWritesNothing) {
  const HandDiskette first = LayOutSet(ChainFiles(), 1000)[0];
  const struct {
    const char* What;
    std::uint32_t FileSize;
    std::uint16_t Part;
    DosStamp Stamp;
  } others[] = {
      {"another size", 1600, 2, MarchFirst},
      {"another date", 1500, 2, {PackDosDate(1993, 3, 2), MarchFirst.Time}},
      {"another time", 1500, 2, {MarchFirst.Date, PackDosTime(9, 15, 22)}},
      {"a part after the next", 1500, 3, MarchFirst},
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other.What);
    ResetDrives();
    EnableDriveWriting();
    HandDiskette wrong;
    wrong.Sequence = 2;
    wrong.Last = true;
    const HandRecord big{"BIG.DAT", 0x03,       other.FileSize, other.Part, PatternBytes(1000, 99),
                         0x20,      other.Stamp};
    const HandRecord q{"Q.TXT", 0x03, 3, 1, "qqq", 0x20, MarchFirst};
    wrong.Blocks = {HandBlock{"", {big, q}}};
    PutInBox({first, wrong});
    const std::string image = MapTargetWithOldBig();
    MapDisketteBox('A', Box);
    const DosRun run = RunDosLine("RESTORE A: C:\\*.*", "kk");
    EXPECT_EQ(run.ExitCode, 4) << run.Output;
    EXPECT_TRUE(HasLine(run.Output, "Restore file sequence error")) << run.Output;
    EXPECT_TRUE(HasLine(run.Output,
                        "Backup diskette 02 (DISK0002.IMG) is of another backup set: "
                        "nothing was restored from it"))
        << run.Output;
    EXPECT_FALSE(HasLine(run.Output, "Diskette: 02")) << run.Output;
    ExpectTarget(image, {"\\A.TXT"});
  }
}

// A set whose last part of BIG.DAT never comes: the set's last diskette
// ends with a part that goes on (flags 0x02), or the next diskette starts
// with another file, or holds it marked not backed up successfully. BIG.DAT is given up, the old
// one kept (and a BIG.DAT the target did not hold is not made); the rest is restored; exit code 2.
TEST_F(DisketteChecks, FileWhoseNextPartNeverComesIsGivenUp) {
  HandDiskette alone;
  alone.Blocks = {
      HandBlock{"",
                {HandRecord{"A.TXT", 0x03, 2, 1, "aa", 0x20, MarchFirst},
                 HandRecord{"BIG.DAT", 0x02, 1500, 1, PatternBytes(700, 12), 0x20, MarchFirst}}}};
  HandDiskette firstOfTwo = alone;
  firstOfTwo.Last = false;
  HandDiskette second;
  second.Sequence = 2;
  second.Blocks = {HandBlock{"", {HandRecord{"Q.TXT", 0x03, 3, 1, "qqq", 0x20, MarchFirst}}}};
  // BIG.DAT's last part there, but marked not backed up successfully.
  HandDiskette notBackedUp = second;
  notBackedUp.Blocks[0].Records.insert(
      notBackedUp.Blocks[0].Records.begin(),
      HandRecord{"BIG.DAT", 0x01, 1500, 2, PatternBytes(800, 13), 0x20, MarchFirst});
  const struct {
    const char* What;
    std::vector<HandDiskette> Set;
    std::vector<std::string> Restored;
    const char* Why;
  } cases[] = {
      {"the set ends", {alone}, {"\\A.TXT"}, "the set ends before its last part"},
      {"the next diskette starts with another file",
       {firstOfTwo, second},
       {"\\A.TXT", "\\Q.TXT"},
       "its next part is not on backup diskette 02"},
      {"its last part was not backed up",
       {firstOfTwo, notBackedUp},
       {"\\A.TXT", "\\Q.TXT"},
       "it was not backed up whole"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.What);
    ResetDrives();
    EnableDriveWriting();
    fs::remove_all(Box);
    PutInBox(test.Set);
    const std::string image = MapTargetWithOldBig();
    MapDisketteBox('A', Box);
    const DosRun run = RunDosLine("RESTORE A: C:\\*.*", "kk");
    EXPECT_EQ(run.ExitCode, 2) << run.Output;
    EXPECT_TRUE(HasLine(
        run.Output, std::string("*** Not able to restore file \\BIG.DAT: ") + test.Why + " ***"))
        << run.Output;
    ExpectTarget(image, test.Restored);
    // Onto a target without a BIG.DAT, none is left behind.
    EnableDriveWriting();
    const std::string empty = MapTarget(0);
    MapDisketteBox('A', Box);
    EXPECT_EQ(RunDosLine("RESTORE A: C:\\*.*", "kk").ExitCode, 2);
    ResetDrives();
    EXPECT_TRUE(FsckFindsNothing(empty));
    EXPECT_EQ(FilePaths(MtoolsTree(empty)), test.Restored);
  }
}

// The first diskette of another set where an older set, whose last
// diskette is missing, should go on: nothing is written from it.
TEST_F(DisketteChecks, FirstDisketteOfANewerSetIsNotTakenForALaterOne) {
  PutInBox({LayOutSet(ChainFiles(), 1000)[0]});
  HandDiskette newer;
  newer.Blocks = {HandBlock{"", {HandRecord{"Q.TXT", 0x03, 3, 1, "qqq", 0x20, MarchFirst}}}};
  PutInBox({newer}, 2);
  const std::string image = MapTargetWithOldBig();
  MapDisketteBox('A', Box);
  CaptureConsole("kkk");
  ResetInterpreter();
  ChooseBackupSet(2);
  EXPECT_EQ(RunDosCommand("RESTORE A: C:\\*.*"), 4);
  const std::string output = CapturedConsoleOutput();
  EXPECT_TRUE(HasLine(output,
                      "Backup diskette 02 (DISK0002.IMG) is of another backup set: "
                      "nothing was restored from it"))
      << output;
  ExpectTarget(image, {"\\A.TXT"});
}

// A damaged CONTROL (or a set's data file missing) on diskette 02 of
// three: nothing is written from it, BIG.DAT going on into it is given up,
// and the set goes on with diskette 03, whose first part (of a file whose
// start was on 02) is passed over. Exit code 4.
TEST_F(DisketteChecks, DamagedDisketteIsRefused) {
  const std::vector<HandFile> files = {
      {"", "A.TXT", PatternBytes(300, 21), 0x20, MarchFirst},
      {"", "BIG.DAT", PatternBytes(900, 22), 0x20, MarchFirst},
      {"", "C.TXT", PatternBytes(300, 23), 0x20, MarchFirst},
      {"", "D.DAT", PatternBytes(600, 24), 0x20, MarchFirst},
      {"", "E.TXT", PatternBytes(200, 25), 0x20, MarchFirst},
  };
  const std::vector<HandDiskette> set = LayOutSet(files, 1000);
  ASSERT_EQ(set.size(), 3u);
  const std::string control = HandControlBytes(set[1]);
  const std::size_t block = 0x8B;
  const std::size_t secondRecord = block + 0x46 + 0x22;
  const auto changed = [&control](std::size_t at, const std::string& bytes) {
    std::string damaged = control;
    damaged.replace(at, bytes.size(), bytes);
    return damaged;
  };
  const struct {
    const char* What;
    std::string Control;
    bool DataMissing;
  } cases[] = {
      {"a block's length byte", changed(block, "\x45"), false},
      {"a block linked to itself", changed(block + 0x42, std::string("\x8B\0\0\0", 4)), false},
      {"a record past the end of BACKUP.002",
       changed(secondRecord + 0x14, std::string("\x00\x10\0\0", 4)), false},
      {"a whole file longer than its part", changed(secondRecord + 0x0E, "\x2D"), false},
      {"a path that climbs", changed(block + 1, std::string("..\\X\0", 5)), false},
      {"a name with a backslash", changed(secondRecord + 1, std::string("..\\C.TXT\0", 9)), false},
      {"a header naming diskette 03", changed(9, "\x03"), false},
      {"a bad header", changed(1, "BACKUX"), false},
      {"no BACKUP.002", control, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.What);
    ResetDrives();
    EnableDriveWriting();
    fs::remove_all(Box);
    PutInBox({set[0]});
    MakeSetDisketteImage(BoxImage(Box, 2), 2, test.Control, HandDataBytes(set[1]), set[1].Written);
    if (test.DataMissing) {
      ASSERT_EQ(RunCommand("mattrib -i " + BoxImage(Box, 2) + " -r ::/BACKUP.002 && mdel -i " +
                           BoxImage(Box, 2) + " ::/BACKUP.002"),
                0);
    }
    PutInBox({set[2]}, 3);
    const std::string image = MapTargetWithOldBig();
    MapDisketteBox('A', Box);
    const DosRun run = RunDosLine("RESTORE A: C:\\*.*", "kkk");
    EXPECT_EQ(run.ExitCode, 4) << run.Output;
    const std::string damaged = "Backup diskette 02 (DISK0002.IMG) is damaged (";
    EXPECT_NE(run.Output.find(damaged), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("damaged backup set: "), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("): nothing was restored from it\n"), std::string::npos)
        << run.Output;
    EXPECT_TRUE(HasLine(run.Output,
                        "*** Not able to restore file \\BIG.DAT: its next part is "
                        "on a damaged diskette ***"))
        << run.Output;
    EXPECT_TRUE(HasLine(run.Output,
                        "*** Not able to restore file \\D.DAT: its start is on a "
                        "diskette not read ***"))
        << run.Output;
    EXPECT_FALSE(HasLine(run.Output, "Diskette: 02")) << run.Output;
    ExpectTarget(image, {"\\A.TXT", "\\E.TXT"});
  }
}

// A set of one damaged diskette leaves the target byte for byte as it was.
TEST_F(RestoreTest, DamagedSetWritesNothing) {
  const HandDiskette only = LayOutSet(SampleFiles(), 10000000)[0];
  std::string control = HandControlBytes(only);
  control[0x8B + 0x46 + 0x22 + 0x18] = '\x7F';  // the second record's length: short of its file
  MakeSetDisketteImage(BoxImage(Box, 1), 1, control, HandDataBytes(only), only.Written);
  const std::string image = MapTarget(1, true);
  ResetDrives();
  const std::string before = FileBytes(image);
  EnableDriveWriting();
  MapDrive('C', image);
  MapDisketteBox('A', Box);
  const DosRun run = RunDosLine("RESTORE A: C:\\*.* /S", "k");
  EXPECT_EQ(run.ExitCode, 4) << run.Output;
  EXPECT_NE(run.Output.find("is damaged"), std::string::npos) << run.Output;
  ResetDrives();
  EXPECT_TRUE(FileBytes(image) == before) << "the target was written";
}

// What DOS's own writers put in a set, beyond what ours does: records of
// 0x26 bytes (an offset of extended attributes after the 0x22), a
// directory block of no files, non-zero reserved bytes in the header, and
// the files in the order of their blocks' links, not of the file.
TEST_F(RestoreTest, ReadsWhatDosWritesToo) {
  HandDiskette diskette;
  diskette.Blocks = {
      HandBlock{"", {HandRecord{"A.TXT", 0x03, 2, 1, "aa", 0x20, MarchFirst, 0x26}}},
      HandBlock{"EMPTY", {}},
      HandBlock{"DOS", {HandRecord{"B.TXT", 0x03, 3, 1, "bbb", 0x21, NewYear, 0x26}}},
  };
  std::string control = HandControlBytes(diskette);
  control.replace(0x20, 4, "\x01\x02\x03\x04");
  std::string data = HandDataBytes(diskette);
  // The blocks reordered in the file: the root's last, linked first.
  const std::size_t rootBlock = 0x8B;
  const std::size_t rootLength = 0x46 + 0x26;
  const std::string header = control.substr(0, rootBlock);
  const std::string root = control.substr(rootBlock, rootLength);
  const std::string rest = control.substr(rootBlock + rootLength);
  std::string reordered = header + rest + root;
  const auto put32 = [&reordered](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
      reordered[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
  };
  // The header is followed by EMPTY's block, DOS's, then the root's; the
  // links lead EMPTY, DOS, root, so the first block read is EMPTY's.
  const std::size_t emptyAt = rootBlock;
  const std::size_t dosAt = emptyAt + 0x46;
  const std::size_t rootAt = dosAt + 0x46 + 0x26;
  put32(emptyAt + 0x42, static_cast<std::uint32_t>(dosAt));
  put32(dosAt + 0x42, static_cast<std::uint32_t>(rootAt));
  put32(rootAt + 0x42, 0xFFFFFFFF);
  MakeSetDisketteImage(BoxImage(Box, 1), 1, reordered, data, diskette.Written);
  const std::string image = MapTarget(0);
  MapDisketteBox('A', Box);
  const DosRun run = RunDosLine("RESTORE A: C:\\*.* /S", "k");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("Diskette: 01\n\\DOS\\B.TXT\n\\A.TXT\n"), std::string::npos)
      << run.Output;
  ResetDrives();
  EXPECT_TRUE(FsckFindsNothing(image));
  ExpectRestored(MtoolsTree(image),
                 {{"", "A.TXT", "aa", 0x20, MarchFirst}, {"DOS", "B.TXT", "bbb", 0x21, NewYear}});
}

// The older form (BACKUPID.@@@ and a header in front of each piece) over
// two diskettes, with the piece byte counted in pieces or in diskettes:
// the files restored with the dates and attributes of their pieces; a
// second diskette of another day's backup is of another set.
TEST_F(RestoreTest, OlderFormRestored) {
  const std::string big = PatternBytes(3000, 31);
  const DosStamp stamp{PackDosDate(1987, 7, 14), PackDosTime(16, 20, 4)};
  for (const int cPiece : {1, 2}) {
    SCOPED_TRACE("C.TXT's piece byte " + std::to_string(cPiece));
    ResetDrives();
    EnableDriveWriting();
    fs::remove_all(Box);
    MakeOlderFormImage(
        BoxImage(Box, 1), 1, false, 1987, 7, 14,
        {{"A.TXT", "\\A.TXT", true, 1, "first", 0x21, stamp},
         {"BIG.DAT", "\\UTIL\\BIG.DAT", false, 1, big.substr(0, 1000), 0x20, stamp}});
    MakeOlderFormImage(BoxImage(Box, 2), 2, true, 1987, 7, 14,
                       {{"BIG.DAT", "\\UTIL\\BIG.DAT", true, 2, big.substr(1000), 0x20, stamp},
                        {"C.TXT", "\\UTIL\\C.TXT", true, cPiece, "hidden", 0x22, NewYear}});
    const std::string image = MapTarget(1);
    MapDisketteBox('A', Box);
    const DosRun run = RunDosLine("RESTORE A: C:\\*.* /S", "kk");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_TRUE(HasLine(run.Output, "*** Files were backed up 07-14-1987 ***")) << run.Output;
    ResetDrives();
    EXPECT_TRUE(FsckFindsNothing(image));
    const auto tree = MtoolsTree(image);
    ExpectRestored(tree, {{"", "A.TXT", "first", 0x21, stamp},
                          {"UTIL", "BIG.DAT", big, 0x20, stamp},
                          {"UTIL", "C.TXT", "hidden", 0x22, NewYear}});
    EXPECT_EQ(FilePaths(tree),
              (std::vector<std::string>{"\\A.TXT", "\\UTIL\\BIG.DAT", "\\UTIL\\C.TXT"}));
  }
  ResetDrives();
  EnableDriveWriting();
  MakeOlderFormImage(BoxImage(Box, 2), 2, true, 1987, 7, 15,
                     {{"BIG.DAT", "\\UTIL\\BIG.DAT", true, 2, big.substr(1000), 0x20, stamp}});
  const std::string image = MapTarget(1);
  MapDisketteBox('A', Box);
  const DosRun run = RunDosLine("RESTORE A: C:\\*.* /S", "kk");
  EXPECT_EQ(run.ExitCode, 4) << run.Output;
  EXPECT_TRUE(HasLine(run.Output,
                      "Backup diskette 02 (DISK0002.IMG) is of another backup set: "
                      "nothing was restored from it"))
      << run.Output;
  ResetDrives();
  EXPECT_EQ(FilePaths(MtoolsTree(image)), std::vector<std::string>{"\\A.TXT"});
}

// A target that fills up: DOS's message, exit code 4, the file being
// replaced and everything else there as it was, what came before restored,
// nothing after, and fsck.fat content.
TEST_F(RestoreTest, FullTargetIsSaidAndHarmsNothing) {
  const std::string image = ScratchFolder() + "/small.img";
  ASSERT_EQ(RunCommand("mkfs.fat -C -F 12 -n SMALL " + image + " 360"), 0);
  PutFileOnImage(image, "KEEP.DAT", PatternBytes(300000, 41), MarchFirst, 0x20);
  PutFileOnImage(image, "DATA\\BIG.DAT", "the old big file", NewYear, 0x01);
  const std::vector<HandFile> files = {
      {"DATA", "SMALL.TXT", PatternBytes(1000, 42), 0x20, MarchFirst},
      {"DATA", "BIG.DAT", PatternBytes(100000, 43), 0x20, MarchFirst},
      {"DATA", "AFTER.TXT", "after", 0x20, MarchFirst},
  };
  PutInBox(LayOutSet(files, 10000000));
  const auto before = MtoolsTree(image);
  MapDrive('C', image);
  MapDisketteBox('A', Box);
  const DosRun run = RunDosLine("RESTORE A: C:\\*.* /S", "k");
  EXPECT_EQ(run.ExitCode, 4) << run.Output;
  const std::string said = "\\DATA\\BIG.DAT\nTarget is full\nThe last file was not restored\n";
  ASSERT_GE(run.Output.size(), said.size());
  EXPECT_EQ(run.Output.substr(run.Output.size() - said.size()), said) << run.Output;
  ResetDrives();
  EXPECT_TRUE(FsckFindsNothing(image));
  const auto tree = MtoolsTree(image);
  EXPECT_EQ(tree.at("\\KEEP.DAT").Bytes, before.at("\\KEEP.DAT").Bytes);
  EXPECT_EQ(tree.at("\\DATA\\BIG.DAT").Bytes, "the old big file");
  EXPECT_EQ(int{tree.at("\\DATA\\BIG.DAT").Entry.Attributes}, 0x01) << "read-only again";
  EXPECT_EQ(tree.at("\\DATA\\BIG.DAT").Stamp.Date, NewYear.Date);
  ExpectRestored(tree, {files[0]});
  EXPECT_FALSE(tree.count("\\DATA\\AFTER.TXT"));
}

// On a folder drive an alias follows the order of the host's names: the
// file backed up as LONGFI~1.DOC ("Long File Namf.document") is LONGFI~2.DOC
// once "Long File Name.document" is added, which takes LONGFI~1.DOC. That
// file, new since the backup, is replaced only when the user says so, asked
// by the host file's name; answered No, or at the end of input, both host
// files stay as they are and the exit code is 2. A name that is no alias,
// and an alias whose file has not changed since, are restored unasked.
// This is for a set without long names (DOS's, or one whose LONGNAME.001
// is gone): one that has them finds each file by its host name and asks
// nothing.
TEST_F(RestoreTest, AliasThatNowStandsForANewHostFileIsNotReplacedUnasked) {
  const std::string folder = ScratchFolder() + "/drive";
  const std::string backedUp = folder + "/Long File Namf.document";
  const std::string added = folder + "/Long File Name.document";
  PutHostFile(backedUp, "the bytes backed up");
  PutHostFile(folder + "/readme.txt", "readme backed up");
  const auto mapDrives = [&] {
    ResetDrives();
    EnableDriveWriting();
    MapDrive('C', folder);
    MapDisketteBox('A', Box);
    SelectDrive('C');
  };
  mapDrives();
  const DosRun backup = RunDosLine("BACKUP C:\\*.* A: /S", "k");
  ASSERT_EQ(backup.ExitCode, 0) << backup.Output;
  ResetDrives();
  const std::string image = Box + "/DISK0001.IMG";
  ASSERT_EQ(RunCommand("mattrib -i '" + image + "' -r -h ::/LONGNAME.001 && mdel -i '" + image +
                       "' ::/LONGNAME.001"),
            0);
  PutHostFile(added, "never backed up");
  PutHostFile(folder + "/readme.txt", "readme changed");
  const std::string question =
      "WARNING! File \\LONGFI~1.DOC\n"
      "is the host file \"Long File Name.document\", changed or new since the backup\n"
      "Replace the file (Y/N)?";
  const struct {
    const char* Input;
    const char* Answer;
    int ExitCode;
    const char* AddedAfter;
  } answers[] = {
      {"k", "N", 2, "never backed up"},  // the end of input
      {"kn", "N", 2, "never backed up"},
      {"ky", "Y", 0, "the bytes backed up"},
  };
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.Input);
    PutHostFile(added, "never backed up");
    mapDrives();
    const DosRun run = RunDosLine("RESTORE A: C:\\*.* /S", answer.Input);
    EXPECT_EQ(run.ExitCode, answer.ExitCode) << run.Output;
    EXPECT_NE(run.Output.find(question + std::string(answer.Answer) + "\n"), std::string::npos)
        << run.Output;
    EXPECT_EQ(run.Output.find("LONGFI~2.DOC\nis the host file"), std::string::npos)
        << "asked of a file that had not changed";
    if (answer.ExitCode == 2) {
      EXPECT_TRUE(HasLine(run.Output,
                          "*** Not able to restore file \\LONGFI~1.DOC: the host file "
                          "\"Long File Name.document\" is kept ***"))
          << run.Output;
    }
    ResetDrives();
    EXPECT_EQ(FileBytes(added), answer.AddedAfter);
    EXPECT_EQ(FileBytes(backedUp), "the bytes backed up");
    EXPECT_EQ(FileBytes(folder + "/readme.txt"), "readme backed up") << "README.TXT is no alias";
    PutHostFile(folder + "/readme.txt", "readme changed");
  }
}

// RESTORE onto a folder drive: directories made, each file's bytes, its
// date and time as the host's modification time, its attribute byte
// without the archive bit in user.DOSATTRIB and read-only as the write
// permission; the system files stay out of the root there too.
TEST_F(RestoreTest, OntoAFolderDrive) {
  const std::vector<HandFile> files = SampleFiles();
  PutInBox(LayOutSet(files, SampleCapacity));
  const std::string folder = ScratchFolder() + "/drive";
  fs::create_directories(folder);
  // Files that are there already keep the extended attributes the user gave
  // them (one of them over three diskettes).
  const std::string comment = "kept by the user";
  for (const std::string name : {"/AUTOEXEC.BAT", "/WORK/REPORT.DOC"}) {
    PutHostFile(folder + name, "old");
    if (setxattr((folder + name).c_str(), "user.comment", comment.data(), comment.size(), 0) != 0)
      GTEST_SKIP() << "the scratch folder's file system keeps no user extended attributes";
  }
  MapDrive('D', folder);
  MapDisketteBox('A', Box);
  const DosRun run = RunDosLine("RESTORE A: D:\\*.* /S", "kkkk");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  for (const std::string name : {"/AUTOEXEC.BAT", "/WORK/REPORT.DOC"}) {
    char value[32] = {};
    const ssize_t got = getxattr((folder + name).c_str(), "user.comment", value, sizeof value);
    EXPECT_EQ(std::string(value, static_cast<std::size_t>(std::max<ssize_t>(got, 0))), comment)
        << name;
  }
  for (const HandFile& file : files) {
    SCOPED_TRACE(PathOf(file));
    std::string host = PathOf(file).substr(1);
    std::replace(host.begin(), host.end(), '\\', '/');
    host = folder + "/" + host;
    if (file.Name == "IO.SYS") {
      EXPECT_FALSE(fs::exists(host));
      continue;
    }
    EXPECT_TRUE(FileBytes(host) == file.Bytes);
    char value[8];
    std::snprintf(value, sizeof value, "0x%02X", file.Attributes & 0x07);
    EXPECT_EQ(DosAttributeValueOf(host), std::string(value));
    struct stat status {};
    ASSERT_EQ(stat(host.c_str(), &status), 0);
    EXPECT_EQ((status.st_mode & 0200) == 0, (file.Attributes & 0x01) != 0);
    std::tm local{};
    localtime_r(&status.st_mtim.tv_sec, &local);
    EXPECT_EQ(local.tm_year + 1900, DosYear(file.Stamp.Date));
    EXPECT_EQ(local.tm_mon + 1, DosMonth(file.Stamp.Date));
    EXPECT_EQ(local.tm_mday, DosDay(file.Stamp.Date));
    EXPECT_EQ(local.tm_hour, DosHours(file.Stamp.Time));
    EXPECT_EQ(local.tm_min, DosMinutes(file.Stamp.Time));
    EXPECT_EQ(local.tm_sec, DosSeconds(file.Stamp.Time));
  }
  // Seen again by a drive mapped anew, as DOS sees the files.
  ResetDrives();
  MapDrive('D', folder);
  EXPECT_EQ(int{GetAttributes("D:\\UTIL\\NEW\\SYSTEM.DAT")}, 0x04);
  EXPECT_EQ(int{GetAttributes("D:\\CONFIG.SYS")}, 0x01);
  EXPECT_EQ(GetDosFile("D:\\UTIL\\BIG.DAT"), files[6].Bytes);
}

// The sets of a box: runs of images holding diskettes 1, 2, ... in order,
// whatever lies between them; the drive holds afterwards what it held.
TEST_F(RestoreTest, SetsFoundInABox) {
  const std::vector<HandDiskette> two = LayOutSet(ChainFiles(), 2000);
  ASSERT_EQ(two.size(), 2u);
  std::vector<HandDiskette> open = LayOutSet(ChainFiles(), 1000);
  open.resize(2);  // diskettes 1 and 2 of four
  PutInBox({two[0]}, 1);
  MakePlainDisketteImage(BoxImage(Box, 2));
  PutInBox(two, 3);
  PutInBox(open, 5);
  PutInBox({LayOutSet(ChainFiles(), 1000)[3]}, 7);  // a diskette 04 after them
  MakeOlderFormImage(BoxImage(Box, 8), 1, true, 1988, 1, 2,
                     {{"A.TXT", "\\A.TXT", true, 1, "a", 0x20, MarchFirst}});
  HandDiskette lone = two[1];  // a diskette 02 with no 01 before it
  PutInBox({lone}, 9);
  {
    std::ofstream blank(BoxImage(Box, 10), std::ios::binary);  // unformatted
    blank << std::string(1474560, '\0');
  }
  MapDisketteBox('A', Box);
  ASSERT_EQ(DisketteInDrive('A'), 10);
  const std::vector<BackupSetInBox> sets = FindBackupSetsInBox('A');
  ASSERT_EQ(sets.size(), 4u);
  const struct {
    int First, Count;
    bool Complete;
    BackupForm Form;
  } expected[] = {{1, 1, false, BackupForm::Control},
                  {3, 2, true, BackupForm::Control},
                  {5, 2, false, BackupForm::Control},
                  {8, 1, true, BackupForm::OlderForm}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sets[i].FirstImage, expected[i].First);
    EXPECT_EQ(sets[i].ImageCount, expected[i].Count);
    EXPECT_EQ(sets[i].Complete, expected[i].Complete);
    EXPECT_EQ(sets[i].Form, expected[i].Form);
  }
  EXPECT_EQ(DisketteInDrive('A'), 10);
  EjectDiskette('A');
  FindBackupSetsInBox('A');
  EXPECT_EQ(DisketteInDrive('A'), 0);
}

// The runs of one command: in process, with a set chosen as --backup-set
// chooses it.
DosRun RunWithSet(int set, const std::string& line, const std::string& keys) {
  CaptureConsole(keys);
  ResetInterpreter();
  ChooseBackupSet(set);
  DosRun run;
  run.ExitCode = RunDosCommand(line);
  run.Output = CapturedConsoleOutput();
  return run;
}

struct ProgramRun {
  int Status = -1;
  std::string Output;
  std::string Errors;
};

// stashfix-dos itself, with its arguments (shell words) and the keys on
// its standard input.
ProgramRun RunDosProgram(const std::string& arguments, const std::string& keys) {
  const std::string folder = ScratchFolder();
  std::ofstream(folder + "/keys", std::ios::binary) << keys;
  const int status = std::system((std::string(STASHFIX_DOS_BINARY) + " " + arguments + " < " +
                                  folder + "/keys > " + folder + "/out 2> " + folder + "/err")
                                     .c_str());
  return ProgramRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileBytes(folder + "/out"),
                    FileBytes(folder + "/err")};
}

// By default the newest set of the box, the one that starts last;
// --backup-set N the Nth newest; one that is not there is said, and
// nothing is written.
TEST_F(RestoreTest, BackupSetChoosesAnOlderSet) {
  const auto single = [](const std::string& bytes) {
    return LayOutSet({{"", "V.TXT", bytes, 0x20, MarchFirst}}, 100000);
  };
  PutInBox(single("one"), 1);
  PutInBox(LayOutSet({{"", "V.TXT", "two", 0x20, MarchFirst},
                      {"", "SPLIT.DAT", PatternBytes(3000, 51), 0x20, MarchFirst}},
                     2000),
           2);
  PutInBox(single("three"), 4);
  const std::string image = MapTarget(0);
  const struct {
    int Set;
    const char* Bytes;
    std::vector<std::string> Images;
  } cases[] = {{1, "three", {"DISK0004.IMG"}},
               {2, "two", {"DISK0002.IMG", "DISK0003.IMG"}},
               {3, "one", {"DISK0001.IMG"}}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Set);
    MapDisketteBox('A', Box);
    const DosRun run = RunWithSet(test.Set, "RESTORE A: C:\\*.*", "kk");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(GetDosFile("C:\\V.TXT"), test.Bytes);
    for (const std::string& name : test.Images)
      EXPECT_NE(run.Output.find("in drive A: (" + name + ")"), std::string::npos) << run.Output;
    EXPECT_EQ(std::count(run.Output.begin(), run.Output.end(), '('),
              static_cast<std::ptrdiff_t>(test.Images.size()))
        << run.Output;
  }
  EXPECT_EQ(GetDosFile("C:\\SPLIT.DAT"), PatternBytes(3000, 51));
  ResetDrives();
  const std::string before = FileBytes(image);
  EnableDriveWriting();
  MapDrive('C', image);
  MapDisketteBox('A', Box);
  const DosRun none = RunWithSet(4, "RESTORE A: C:\\*.*", "kk");
  EXPECT_EQ(none.ExitCode, 4);
  EXPECT_EQ(none.Output, "The diskette box of drive A: holds 3 backup sets: there is no set 4\n");
  ResetDrives();
  EXPECT_TRUE(FileBytes(image) == before);

  // The program's own option, on its command line.
  const std::string drives = "--drive C=" + image + " --diskettes A=" + Box;
  const ProgramRun older =
      RunDosProgram(drives + " --backup-set 2 /C 'RESTORE A: C:\\*.* /S'", "kk");
  EXPECT_EQ(older.Status, 0) << older.Output << older.Errors;
  EXPECT_NE(older.Output.find("(DISK0002.IMG)"), std::string::npos) << older.Output;
  EXPECT_EQ(MtoolsTree(image).at("\\V.TXT").Bytes, "two");
  const ProgramRun newest = RunDosProgram(drives + " '/C' 'RESTORE A: C:\\*.*'", "k");
  EXPECT_EQ(newest.Status, 0) << newest.Output << newest.Errors;
  EXPECT_EQ(MtoolsTree(image).at("\\V.TXT").Bytes, "three");
  for (const char* bad :
       {"--backup-set 0", "--backup-set=two", "--backup-set", "--backup-set -1"}) {
    const ProgramRun refused = RunDosProgram(drives + " " + bad + " /C VER", "");
    EXPECT_EQ(refused.Status, 2) << bad;
    EXPECT_NE(refused.Errors.find("--backup-set"), std::string::npos) << bad << refused.Errors;
    EXPECT_EQ(refused.Output, "") << bad;
  }
}

// --backup-set all: every set of the box, the oldest first, and each file
// from its newest backup only, so that it ends as that backup has it even
// where the request would pass over a file restored from an older set (/N:
// only missing files). A later block of the same set (an add-on) is newer
// than an earlier one.
TEST_F(RestoreTest, EverySetEachFileFromItsNewestBackup) {
  PutInBox(LayOutSet({{"", "V.TXT", "one", 0x20, MarchFirst},
                      {"", "ONLY1.TXT", "only in the first", 0x20, MarchFirst},
                      {"", "W.TXT", "w one", 0x20, MarchFirst}},
                     100000),
           1);
  // The second set over two diskettes, W.TXT across both.
  PutInBox(LayOutSet({{"", "V.TXT", "two", 0x20, MarchFirst},
                      {"", "W.TXT", PatternBytes(3000, 61), 0x20, NewYear}},
                     2000),
           2);
  // The newest: V.TXT in the master, SUB\X.TXT, and V.TXT again added later.
  PutInBox(LayOutSet({{"", "V.TXT", "three", 0x20, MarchFirst},
                      {"SUB", "X.TXT", "x", 0x20, MarchFirst},
                      {"", "V.TXT", "newest", 0x20, NewYear}},
                     100000),
           4);
  for (const char* line : {"RESTORE A: C:\\*.* /S", "RESTORE A: C:\\*.* /S /N"}) {
    SCOPED_TRACE(line);
    ResetDrives();
    EnableDriveWriting();
    MapTarget(0);
    MapDisketteBox('A', Box);
    const DosRun run = RunWithSet(AllBackupSets, line, "");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(GetDosFile("C:\\V.TXT"), "newest");
    EXPECT_EQ(GetDosFile("C:\\W.TXT"), PatternBytes(3000, 61));
    EXPECT_EQ(GetDosFile("C:\\ONLY1.TXT"), "only in the first");
    EXPECT_EQ(GetDosFile("C:\\SUB\\X.TXT"), "x");
    // Each file written once, from its newest backup; the sets in order.
    // (W.TXT is shown for each of its two parts.)
    const std::vector<std::string> lines = Lines(run.Output);
    const std::pair<const char*, int> shown[] = {
        {"\\V.TXT", 1}, {"\\W.TXT", 2}, {"\\ONLY1.TXT", 1}, {"\\SUB\\X.TXT", 1}};
    for (const auto& [path, times] : shown)
      EXPECT_EQ(std::count(lines.begin(), lines.end(), path), times) << path << "\n" << run.Output;
    const std::size_t third = run.Output.find("*** Backup set 3 of drive A: (DISK0001.IMG) ***");
    const std::size_t second =
        run.Output.find("*** Backup set 2 of drive A: (DISK0002.IMG-DISK0003.IMG) ***");
    const std::size_t first = run.Output.find("*** Backup set 1 of drive A: (DISK0004.IMG) ***");
    EXPECT_TRUE(third < second && second < first && first != std::string::npos) << run.Output;
  }
  // The program's own option.
  ResetDrives();
  const std::string image = ScratchFolder() + "/target.img";
  MakeWriteTestVolume(WriteTestVolumes()[0], image, false);
  const ProgramRun all = RunDosProgram("--drive C=" + image + " --diskettes A=" + Box +
                                           " --backup-set ALL /C 'RESTORE A: C:\\*.* /S'",
                                       "");
  EXPECT_EQ(all.Status, 0) << all.Output << all.Errors;
  EXPECT_EQ(MtoolsTree(image).at("\\V.TXT").Bytes, "newest");
  EXPECT_EQ(MtoolsTree(image).at("\\ONLY1.TXT").Bytes, "only in the first");
}

// --list-sets' facts of each set: the images it spans, the day and time
// its last diskette was written, its files and bytes, and what BACKUP kept
// of how it was started and what was added since.
TEST_F(RestoreTest, SetsOfABoxDescribed) {
  PutInBox(LayOutSet({{"", "V.TXT", "one", 0x20, MarchFirst}}, 100000), 1);
  PutInBox(LayOutSet({{"", "V.TXT", "two", 0x20, MarchFirst},
                      {"", "W.TXT", PatternBytes(3000, 61), 0x20, NewYear}},
                     2000),
           2);
  MapDisketteBox('A', Box);
  EXPECT_TRUE(SetDisketteNote('A', 2, "master +2"));
  const std::vector<BackupSetDetails> sets = DescribeBackupSetsInBox('A');
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].Set.FirstImage, 1);
  EXPECT_EQ(sets[0].Files, 1);
  EXPECT_EQ(sets[0].Bytes, 3u);
  EXPECT_FALSE(sets[0].History.Known) << "a set written elsewhere keeps no history";
  EXPECT_EQ(sets[1].Set.FirstImage, 2);
  EXPECT_EQ(sets[1].Set.ImageCount, 2);
  EXPECT_EQ(sets[1].Files, 2) << "W.TXT's two parts are one file";
  EXPECT_EQ(sets[1].Bytes, 3003u);
  EXPECT_EQ(sets[1].Month * 100 + sets[1].Day + sets[1].Year * 10000, 19930305);
  EXPECT_TRUE(sets[1].TimeKnown);
  EXPECT_EQ(sets[1].Hours * 100 + sets[1].Minutes, 1830);
  EXPECT_TRUE(sets[1].History.Known);
  EXPECT_FALSE(sets[1].History.StartedByAddOn);
  EXPECT_EQ(sets[1].History.AddOns, 2);
  EXPECT_EQ(DisketteInDrive('A'), 3) << "the diskette in the drive is put back";

  const struct {
    std::string Note;
    bool Known;
    bool ByAddOn;
    int AddOns;
  } notes[] = {{"master", true, false, 0},     {"add-on", true, true, 0},
               {"add-on +12", true, true, 12}, {"master +", false, false, 0},
               {"backup", false, false, 0},    {"", false, false, 0}};
  for (const auto& note : notes) {
    ASSERT_TRUE(SetDisketteNote('A', 1, note.Note));
    const SetHistory history = ReadSetHistory('A', 1);
    EXPECT_EQ(history.Known, note.Known) << note.Note;
    EXPECT_EQ(history.StartedByAddOn, note.ByAddOn) << note.Note;
    EXPECT_EQ(history.AddOns, note.AddOns) << note.Note;
  }
}

// Ctrl+C at a key prompt or at /P's question, and the end of input at a
// key prompt, stop the command with exit code 3: what was restored stays,
// the file in the middle of its parts is given up, the old one kept.
TEST_F(DisketteChecks, CtrlCStopsTheCommand) {
  PutInBox(LayOutSet(ChainFiles(), 1000));
  const struct {
    const char* What;
    const char* Line;
    const char* Keys;
    std::vector<std::string> Restored;
    const char* Ending;
  } cases[] = {
      {"Ctrl+C at diskette 02",
       "RESTORE A: C:\\*.*",
       "k\x03",
       {"\\A.TXT"},
       "Insert backup diskette 02 in drive A: (DISK0002.IMG)\nStrike any key when ready ^C\n"},
      {"the end of input at diskette 02",
       "RESTORE A: C:\\*.*",
       "k",
       {"\\A.TXT"},
       "Strike any key when ready \nThe input ended at the prompt: RESTORE stopped\n"},
      {"Ctrl+C at diskette 01",
       "RESTORE A: C:\\*.*",
       "\x03",
       {},
       "Insert backup diskette 01 in drive A: (DISK0001.IMG)\nStrike any key when ready ^C\n"},
      {"Ctrl+C at /P's question",
       "RESTORE A: C:\\*.* /P",
       "k\x03",
       {"\\A.TXT"},
       "WARNING! File \\BIG.DAT\nis a read-only file\nReplace the file (Y/N)?\n^C\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.What);
    ResetDrives();
    EnableDriveWriting();
    const std::string image = MapTargetWithOldBig();
    MapDisketteBox('A', Box);
    const DosRun run = RunDosLineWithPrompts(test.Line, test.Keys);
    EXPECT_EQ(run.ExitCode, 3) << run.Output;
    const std::string ending = test.Ending;
    ASSERT_GE(run.Output.size(), ending.size()) << run.Output;
    EXPECT_EQ(run.Output.substr(run.Output.size() - ending.size()), ending) << run.Output;
    ExpectTarget(image, test.Restored);
  }
}

// SIGTERM while RESTORE waits for a key ends it as Ctrl+C does (exit code
// 3), with nothing more written to the console, the target sound and the
// file in the middle of its parts given up.
TEST_F(DisketteChecks, StopEndsTheCommandWithNoMoreOutput) {
  PutInBox(LayOutSet(ChainFiles(), 1000));
  const std::string image = MapTargetWithOldBig();
  ResetDrives();
  const std::string folder = ScratchFolder();
  const std::string script = folder + "/stop.sh";
  std::ofstream(script) << "set -u\n"
                           "cd '"
                        << folder
                        << "'\n"
                           "mkfifo keys\n"
                           "'"
                        << STASHFIX_DOS_BINARY << "' --prompt --drive C='" << image
                        << "' --diskettes A='" << Box
                        << "' /C 'RESTORE A: C:\\*.*' < keys > out 2> err &\n"
                           "pid=$!\n"
                           "exec 3> keys\n"
                           "printf k >&3\n"
                           "for i in $(seq 600); do\n"
                           "  [ \"$(grep -c 'Strike any key' out)\" = 2 ] && break\n"
                           "  sleep 0.05\n"
                           "done\n"
                           "sleep 0.2\n"
                           "cp out before\n"
                           "kill -TERM $pid\n"
                           "wait $pid\n"
                           "echo $? > status\n"
                           "exec 3>&-\n";
  ASSERT_EQ(std::system(("bash '" + script + "'").c_str()), 0);
  EXPECT_EQ(FileBytes(folder + "/status"), "3\n")
      << FileBytes(folder + "/out") << FileBytes(folder + "/err");
  const std::string output = FileBytes(folder + "/out");
  EXPECT_EQ(output, FileBytes(folder + "/before")) << "written after the stop";
  const std::string waiting = "(DISK0002.IMG)\nStrike any key when ready ";
  ASSERT_GE(output.size(), waiting.size());
  EXPECT_EQ(output.substr(output.size() - waiting.size()), waiting) << output;
  ExpectTarget(image, {"\\A.TXT"});
}

// A drive that is one image holds one diskette: a set that goes on stops
// with a clear message and exit code 4, what the diskette held whole
// restored; a diskette out of sequence in it is restored as it is; one
// without a set is said.
TEST_F(DisketteChecks, DriveOfOneImage) {
  const std::vector<HandDiskette> set = LayOutSet(ChainFiles(), 1000);
  const std::string first = ScratchFolder() + "/first.img";
  MakeSetDisketteImage(first, set[0]);
  std::string image = MapTargetWithOldBig();
  MapDrive('A', first);
  DosRun run = RunDosLine("RESTORE A: C:\\*.*", "kk");
  EXPECT_EQ(run.ExitCode, 4) << run.Output;
  EXPECT_NE(run.Output.find("\nInsert backup diskette 01 in drive A:\n"), std::string::npos)
      << run.Output;
  EXPECT_TRUE(HasLine(
      run.Output, "The set goes on on backup diskette 02, but drive A: holds one diskette only"))
      << run.Output;
  ExpectTarget(image, {"\\A.TXT"});

  EnableDriveWriting();
  const std::string fourth = ScratchFolder() + "/fourth.img";
  MakeSetDisketteImage(fourth, set[3]);
  image = MapTargetWithOldBig();
  MapDrive('A', fourth);
  run = RunDosLine("RESTORE A: C:\\*.*", "kk");
  EXPECT_EQ(run.ExitCode, 2) << run.Output;
  EXPECT_TRUE(HasLine(run.Output, "WARNING! Diskette is out of sequence")) << run.Output;
  EXPECT_TRUE(HasLine(run.Output, "Diskette: 04")) << run.Output;
  ExpectTarget(image, {"\\Z.TXT"});

  EnableDriveWriting();
  image = MapTargetWithOldBig();
  MapDrive('A', first);
  run = RunWithSet(2, "RESTORE A: C:\\*.*", "k");
  EXPECT_EQ(run.ExitCode, 4);
  EXPECT_EQ(run.Output,
            "Drive A: is no diskette box: it holds one backup set at most, not set 2\n");

  const std::string plain = ScratchFolder() + "/plain.img";
  MakePlainDisketteImage(plain);
  MapDrive('A', plain);
  run = RunDosLine("RESTORE A: C:\\*.*", "k");
  EXPECT_EQ(run.ExitCode, 4);
  EXPECT_EQ(run.Output,
            "\nInsert backup diskette 01 in drive A:\nStrike any key when ready \n"
            "Source does not contain backup files\n");
  ExpectTarget(image, {});
}

// A box without a set says so at once, without asking for a diskette.
TEST_F(RestoreTest, BoxWithoutASet) {
  MakePlainDisketteImage(BoxImage(Box, 1));
  MapTarget(0);
  MapDisketteBox('A', Box);
  const DosRun run = RunDosLine("RESTORE A: C:\\*.*", "k");
  EXPECT_EQ(run.ExitCode, 4);
  EXPECT_EQ(run.Output, "Source does not contain backup files\n");
  fs::remove(BoxImage(Box, 1));
  MapDisketteBox('A', Box);
  EXPECT_EQ(RunDosLine("RESTORE A: C:\\*.*", "k").Output, "Source does not contain backup files\n");
}

// A box whose images cannot start a set says of each which diskette it is
// and what is wrong with it: an image that is no FAT volume, one that is
// empty or all zeros, a broken boot sector, a CONTROL.001 that says it is
// diskette 0 or 2, a sound diskette 02 with no 01 before it. So does a
// diskette of a set that cannot be read where the set goes on.
TEST_F(RestoreTest, ImagesThatCannotBeReadSayWhy) {
  HandDiskette first;
  first.Blocks = {HandBlock{"", {HandRecord{"A.TXT", 0x03, 2, 1, "aa", 0x20, MarchFirst}}}};
  const std::string control = HandControlBytes(first);
  const auto sayingDiskette = [&control](char number) {
    std::string bytes = control;
    bytes[9] = number;
    return bytes;
  };
  const std::string image = BoxImage(Box, 1);
  const struct {
    const char* What;
    std::function<void()> Make;
    std::string Line;
  } cases[] = {
      {"no FAT volume", [&] { PutHostFile(image, std::string(1474560, '\x5A')); },
       "Backup diskette 01 (DISK0001.IMG) is damaged (the diskette is not formatted: not a FAT "
       "volume (bad boot sector signature))"},
      {"empty", [&] { PutHostFile(image, ""); },
       "Backup diskette 01 (DISK0001.IMG) is damaged (the diskette is not formatted: the image is "
       "empty)"},
      {"all zeros", [&] { PutHostFile(image, std::string(1474560, '\0')); },
       "Backup diskette 01 (DISK0001.IMG) is damaged (the diskette is not formatted: it holds only "
       "zeros)"},
      {"a broken boot sector",
       [&] {
         MakeSetDisketteImage(image, first);
         std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(11);
         file.write("\0\0", 2);  // no bytes per sector
       },
       "Backup diskette 01 (DISK0001.IMG) is damaged (the diskette is not formatted: not a FAT "
       "volume (bytes per sector 0))"},
      {"CONTROL.001 says diskette 0",
       [&] { MakeSetDisketteImage(image, 1, sayingDiskette('\0'), "aa", first.Written); },
       "Backup diskette 01 (DISK0001.IMG) is damaged (CONTROL.001: it says it is diskette 0)"},
      {"CONTROL.001 says diskette 2",
       [&] { MakeSetDisketteImage(image, 1, sayingDiskette('\2'), "aa", first.Written); },
       "Backup diskette 01 (DISK0001.IMG) is damaged (CONTROL.001: it says it is diskette 2)"},
      {"diskette 02 alone",
       [&] {
         HandDiskette second = first;
         second.Sequence = 2;
         MakeSetDisketteImage(image, second);
       },
       "Backup diskette 02 (DISK0001.IMG) does not follow its set's backup diskette 01 in the "
       "box"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.What);
    ResetDrives();
    EnableDriveWriting();
    fs::remove_all(Box);
    fs::create_directories(Box);
    test.Make();
    MapTarget(0);
    MapDisketteBox('A', Box);
    const DosRun run = RunDosLine("RESTORE A: C:\\*.*", "k");
    EXPECT_EQ(run.ExitCode, 4);
    EXPECT_EQ(run.Output, test.Line + "\nSource does not contain backup files\n");
  }

  // The set's diskette 02 is no FAT volume.
  ResetDrives();
  EnableDriveWriting();
  fs::remove_all(Box);
  HandDiskette notLast = first;
  notLast.Last = false;
  PutInBox({notLast});
  PutHostFile(BoxImage(Box, 2), std::string(1474560, '\x5A'));
  MapTarget(0);
  MapDisketteBox('A', Box);
  const DosRun run = RunDosLine("RESTORE A: C:\\*.*", "kk");
  EXPECT_EQ(run.ExitCode, 4);
  EXPECT_TRUE(HasLine(run.Output,
                      "Backup diskette 02 (DISK0002.IMG) is damaged (the diskette is not "
                      "formatted: not a FAT volume (bad boot sector signature)): nothing was "
                      "restored from it"))
      << run.Output;
}

// Command lines RESTORE cannot use: DOS's message, exit code 4, and no
// diskette asked for.
TEST_F(RestoreTest, CommandLinesRefused) {
  PutInBox(LayOutSet(SampleFiles(), SampleCapacity));
  MapTarget(0);
  MapDisketteBox('A', Box);
  for (const char* line : {"RESTORE", "RESTORE A: C:\\ /X", "RESTORE A: A:\\", "RESTORE Q: C:\\",
                           "RESTORE A: C:\\ /B:02-30-1993"}) {
    const DosRun run = RunDosLine(line, "kkkk");
    EXPECT_EQ(run.ExitCode, 4) << line;
    EXPECT_EQ(std::count(run.Output.begin(), run.Output.end(), '\n'), 1) << line << run.Output;
  }
  EXPECT_EQ(RunDosLine("restore a: c:\\ /x").Output, "Invalid parameter - /X\n");
}

// A target that cannot be written at all ends the command at its first
// file: a diskette drive with no diskette in it.
TEST_F(RestoreTest, TargetNotReady) {
  PutInBox(LayOutSet(SampleFiles(), SampleCapacity));
  MapDisketteBox('A', Box);
  MapDisketteBox('B', ScratchFolder() + "/empty box");
  const DosRun run = RunDosLine("RESTORE A: B:\\*.* /S", "kkkk");
  EXPECT_EQ(run.ExitCode, 4) << run.Output;
  const std::string said = "Diskette: 01\n";
  EXPECT_NE(run.Output.find(said), std::string::npos) << run.Output;
  EXPECT_EQ(run.Output.substr(run.Output.find(said) + said.size()), "Not ready writing drive B\n")
      << run.Output;
}

}  // namespace
