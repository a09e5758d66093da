// RESTORE on sets laid out by hand from the format's tables on diskette
// images made by mkfs.fat and mtools (tests/dos/hand_backup_sets.h):
// what it writes is read back by mtools and passes fsck.fat, the diskettes
// are asked for and checked, and nothing is written from a diskette that
// is not the one the set needs.
#include "dos/restore_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dos/backup_sets_in_box.h"
#include "dos/interpreter.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/diskette_drives.h"
#include "platform/dos_drives.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/volume_file.h"
#include "tests/dos/hand_backup_sets.h"
#include "tests/support/dos_runs.h"
#include "tests/support/fat_write_support.h"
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
    ResetEverything();
    EnableDriveWriting();
    SetDateAndTime(6, 1, 2025, TimeOfDay{10, 0, 0, 0});
    Box = ScratchFolder() + "/box";
    fs::create_directories(Box);
  }
  void TearDown() override {
    ResetEverything();
    ResetClock();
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
  EXPECT_EQ(BoxBytes(), boxBefore) << "a diskette was written";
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
  MapTarget();
  MapDisketteBox('A', Box);
  const DosRun run = RunDosLine("restore a: c:\\*.* /s", "  ");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Output,
            "\n"
            "Insert backup diskette 01 in drive A: (DISK0001.IMG)\n"
            "Strike any key when ready \n"
            "\n"
            "*** Files were backed up 03-05-1993 ***\n"
            "\n"
            "*** Restoring files from drive A: ***\n"
            "Diskette: 01\n"
            "\\A.TXT\n"
            "\\UTIL\\B.DAT\n"
            "\n"
            "Insert backup diskette 02 in drive A: (DISK0002.IMG)\n"
            "Strike any key when ready \n"
            "Diskette: 02\n"
            "\\UTIL\\B.DAT\n"
            "\\UTIL\\C.TXT\n");
  EXPECT_EQ(GetDosFile("C:\\UTIL\\B.DAT"), files[1].Bytes);
}

// Each restored file costs one flush of the target: it is written, dated
// and given its attributes in one operation that its close completes; a
// directory made costs one more.
TEST_F(RestoreTest, OneFlushAFile) {
  std::vector<HandFile> files;
  for (int i = 0; i < 20; ++i)
    files.push_back({"DATA", "F" + std::to_string(i) + ".DAT",
                     PatternBytes(static_cast<std::size_t>(900 + 10 * i), i),
                     static_cast<std::uint8_t>(i % 2 == 0 ? 0x20 : 0x21), MarchFirst});
  PutInBox(LayOutSet(files, 1000000));
  const std::string target = MapTarget(2);
  MapDisketteBox('A', Box);
  StartVolumeWriteLog();
  const DosRun run = RunDosLine("RESTORE A: C:\\*.* /S", "x");
  const std::vector<VolumeWriteRecord> log = TakeVolumeWriteLog();
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  const auto flushes = std::count_if(log.begin(), log.end(),
                                     [](const VolumeWriteRecord& record) { return record.Flush; });
  EXPECT_EQ(flushes, 21) << "20 files and the directory DATA";
  ResetDrives();
  EXPECT_TRUE(FsckFindsNothing(target));
  ExpectRestored(MtoolsTree(target), files);
}

}  // namespace
