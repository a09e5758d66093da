// The DOS file services on volumes that mkfs.fat and mtools made: what they
// write is read back by mtools and passes fsck.fat; entries are written as
// DOS writes them; errors have their DOS numbers; searches and attribute
// queries see each change without being disturbed by it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/core/clock.h"
#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "platform/fat/volume_file.h"
#include "tests/platform/fat/fat_raw_layout.h"
#include "tests/support/fat_test_images.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

class FileServices : public ::testing::Test {
 protected:
  void SetUp() override {
    EnableDriveWriting();
    SetDateAndTime(3, 14, 2025, TimeOfDay{15, 9, 26, 53});
  }
  void TearDown() override { SetVolumeWriteLimit(UINT64_MAX); }

  // A fresh image of volume in the test's scratch folder, mapped as C:.
  std::string MapNewVolume(const WriteTestVolume& volume, bool withTree = false) {
    const std::string image = ScratchFolder() + "/" + volume.Name + ".img";
    MakeWriteTestVolume(volume, image, withTree);
    EnableDriveWriting();
    MapDrive('C', image);
    SelectDrive('C');
    return image;
  }
};

::testing::AssertionResult FsckFindsNothing(const std::string& image) {
  const FsckReport report = RunFsck(image);
  if (report.Status == 0 && report.Findings.empty())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "fsck.fat -n said:\n" << report.Output;
}

// Files of every size that matters to clusters, in the root and in nested
// directories, read back by mtools and by the services, on every FAT type.
TEST_F(FileServices, FilesOfEverySizeReadBackThroughMtools) {
  for (const WriteTestVolume& volume : WriteTestVolumes()) {
    SCOPED_TRACE(volume.Name);
    const std::string image = MapNewVolume(volume, true);
    MakeDirectory("C:\\NEW");
    MakeDirectory("C:\\NEW\\DEEPER");
    std::map<std::string, std::string> written;
    int seed = 0;
    for (std::size_t size : {0u, 1u, 511u, 512u, 513u, 2055u, 70000u}) {
      for (const char* directory : {"", "\\NEW", "\\NEW\\DEEPER", "\\OLDDIR"}) {
        const std::string path =
            std::string(directory) + "\\S" + std::to_string(size) + "." + std::to_string(seed % 7);
        written[path] = PatternBytes(size, ++seed);
        PutDosFile("C:" + path, written[path]);
      }
    }
    for (const auto& [path, bytes] : written)
      EXPECT_EQ(GetDosFile("C:" + path), bytes) << path;
    ResetDrives();
    EXPECT_TRUE(FsckFindsNothing(image));
    const std::map<std::string, MtoolsItem> tree = MtoolsTree(image);
    for (const auto& [path, bytes] : written) {
      ASSERT_TRUE(tree.count(path)) << path;
      EXPECT_EQ(tree.at(path).Bytes, bytes) << path;
      EXPECT_EQ(tree.at(path).Entry.Size, bytes.size()) << path;
      EXPECT_EQ(tree.at(path).Entry.Attributes, 0x20) << path;
      EXPECT_EQ(tree.at(path).Entry.Date, "2025-03-14") << path;
      EXPECT_EQ(tree.at(path).Entry.Time, "15:09") << path;
      EXPECT_EQ(tree.at(path).Stamp.Time, PackDosTime(15, 9, 26)) << path;
    }
    // What mtools put there before is still there.
    EXPECT_EQ(tree.at("\\OLDDIR\\SMALL").Bytes, "x");
    EXPECT_EQ(tree.at("\\OLDDIR\\ALONGF~1.TEX").Entry.LongName, "a long file name.text");
    EXPECT_EQ(tree.at("\\HIDDEN.SYS").Entry.Attributes, 0x26);
  }
}

// Each misuse with its DOS error number, on a volume mtools filled.
TEST_F(FileServices, ErrorsHaveTheirDosNumbers) {
  MapNewVolume(WriteTestVolumes()[0], true);
  const int open = OpenFile("C:\\OLD.TXT", FileAccess::Read);
  const int writing = CreateFile("C:\\OPEN.TXT");
  struct Case {
    const char* What;
    std::function<void()> Operation;
    int Number;
  };
  const std::vector<Case> cases{
      {"open a missing file", [] { OpenFile("C:\\NONE.TXT", FileAccess::Read); }, 53},
      {"open in a missing directory", [] { OpenFile("C:\\NODIR\\A.TXT", FileAccess::Read); }, 76},
      {"open a directory", [] { OpenFile("C:\\OLDDIR", FileAccess::Read); }, 70},
      {"open the label", [] { OpenFile("C:\\WRITER", FileAccess::Read); }, 53},
      {"write a read-only file", [] { OpenFile("C:\\READONLY.DAT", FileAccess::Write); }, 70},
      {"replace a read-only file", [] { CreateFile("C:\\READONLY.DAT"); }, 70},
      {"create over a directory", [] { CreateFile("C:\\OLDDIR"); }, 70},
      {"create a file that exists", [] { CreateNewFile("C:\\OLD.TXT"); }, 58},
      {"create in a missing directory", [] { CreateFile("C:\\NODIR\\A.TXT"); }, 76},
      {"create a wildcard name", [] { CreateFile("C:\\A*.TXT"); }, 64},
      {"create a name too long", [] { CreateFile("C:\\NINECHARS.TXT"); }, 64},
      {"create an extension too long", [] { CreateFile("C:\\A.TEXT"); }, 64},
      {"create a name with two dots", [] { CreateFile("C:\\A.B.C"); }, 64},
      {"create a name with a blank", [] { CreateFile("C:\\A B.TXT"); }, 64},
      {"create a name of nothing but an extension", [] { CreateFile("C:\\.TXT"); }, 64},
      {"create a label bit", [] { CreateFile("C:\\L.TXT", 0x08); }, 70},
      {"open a file open for writing", [] { OpenFile("C:\\OPEN.TXT", FileAccess::Read); }, 55},
      {"write a file open for reading", [] { OpenFile("C:\\OLD.TXT", FileAccess::Write); }, 55},
      {"delete an open file", [] { DeleteFile("C:\\OLD.TXT"); }, 55},
      {"delete a missing file", [] { DeleteFile("C:\\NONE.TXT"); }, 53},
      {"delete a read-only file", [] { DeleteFile("C:\\READONLY.DAT"); }, 70},
      {"delete a directory", [] { DeleteFile("C:\\OLDDIR"); }, 70},
      {"make a directory that exists", [] { MakeDirectory("C:\\OLDDIR"); }, 58},
      {"make a directory named as a file", [] { MakeDirectory("C:\\OLD.TXT"); }, 58},
      {"make a directory with a bad name", [] { MakeDirectory("C:\\A?"); }, 64},
      {"remove a directory not empty", [] { RemoveDirectory("C:\\OLDDIR"); }, 75},
      {"remove a file as a directory", [] { RemoveDirectory("C:\\OLD.TXT"); }, 76},
      {"remove the root", [] { RemoveDirectory("C:\\"); }, 75},
      {"remove a missing directory", [] { RemoveDirectory("C:\\NODIR"); }, 76},
      {"read a bad handle",
       [] {
         std::uint8_t b;
         ReadFile(99, &b, 1);
       },
       52},
      {"close a bad handle", [] { CloseFile(3); }, 52},
      {"write a handle open for reading", [open] { WriteFile(open, BytesOf("x"), 1); }, 54},
      {"seek before the start", [open] { SeekFile(open, -1, SeekOrigin::Start); }, 5},
      {"set the directory bit of a file", [] { SetAttributes("C:\\OLD.TXT", 0x30); }, 70},
      {"set the label bit", [] { SetAttributes("C:\\OLD.TXT", 0x28); }, 70},
      {"attributes of a missing file", [] { SetAttributes("C:\\NONE.TXT", 0x20); }, 53},
      {"details of a missing file", [] { GetEntryDetails("C:\\NONE.TXT"); }, 53},
      {"details of the root", [] { GetEntryDetails("C:\\"); }, 76},
      {"label with a bad character", [] { SetVolumeLabel('C', "A*B"); }, 64},
      {"label too long", [] { SetVolumeLabel('C', "TWELVE CHARS"); }, 64},
      {"a drive not mapped", [] { CreateFile("Q:\\A.TXT"); }, 68},
  };
  for (const Case& test : cases)
    EXPECT_EQ(ErrorNumberOf(test.Operation), test.Number) << test.What;
  CloseFile(open);
  CloseFile(writing);
  // "NAME." names NAME.
  PutDosFile("C:\\TRAIL.", "dot");
  EXPECT_EQ(GetDosFile("C:\\TRAIL"), "dot");
  // The current directory cannot be removed, an empty one can.
  MakeDirectory("C:\\EMPTY");
  ChangeDirectory("C:\\EMPTY");
  EXPECT_EQ(ErrorNumberOf([] { RemoveDirectory("C:\\EMPTY"); }), 75);
  ChangeDirectory("C:\\");
  EXPECT_EQ(ErrorNumberOf([] { RemoveDirectory("C:\\EMPTY"); }), 0);
  // Too many open files.
  std::vector<int> handles;
  int number = 0;
  while (handles.size() < 200 && (number = ErrorNumberOf([&handles] {
                                    handles.push_back(OpenFile("C:\\OLD.TXT", FileAccess::Read));
                                  })) == 0) {
  }
  EXPECT_EQ(number, 67);
  EXPECT_EQ(handles.front(), 5);
  for (int handle : handles)
    CloseFile(handle);
}

// "." names the directory's own cluster, ".." its parent's, and 0 for a
// directory of the root, on FAT32 too.
TEST_F(FileServices, NewDirectoryHoldsDotEntriesWithTheirClusters) {
  for (const WriteTestVolume& volume : WriteTestVolumes()) {
    SCOPED_TRACE(volume.Name);
    const std::string image = MapNewVolume(volume);
    MakeDirectory("C:\\FIRST");
    MakeDirectory("C:\\FIRST\\SECOND");
    ResetDrives();
    const std::string bytes = FileBytes(image);
    const Layout layout = LayoutOf(bytes);
    const std::uint32_t first =
        FirstCluster(bytes, layout, EntryOffset(bytes, layout, layout.RootCluster, "FIRST      "));
    const std::uint32_t second =
        FirstCluster(bytes, layout, EntryOffset(bytes, layout, first, "SECOND     "));
    for (const auto& [directory, parent] :
         {std::pair{first, std::uint32_t{0}}, std::pair{second, first}}) {
      const std::size_t at = ClusterOffset(layout, directory);
      EXPECT_EQ(bytes.substr(at, 11), ".          ");
      EXPECT_EQ(FirstCluster(bytes, layout, at), directory);
      EXPECT_EQ(bytes.substr(at + 32, 11), "..         ");
      EXPECT_EQ(FirstCluster(bytes, layout, at + 32), parent);
      EXPECT_EQ(static_cast<std::uint8_t>(bytes[at + 11]), 0x10);
      EXPECT_EQ(static_cast<std::uint8_t>(bytes[at + 32 + 11]), 0x10);
      // After them (and SECOND in FIRST) the cluster is zero.
      const std::size_t used = directory == first ? 96 : 64;
      EXPECT_TRUE(bytes.substr(at + used, layout.ClusterBytes - used) ==
                  std::string(layout.ClusterBytes - used, '\0'));
    }
    EXPECT_TRUE(FsckFindsNothing(image));
  }
}

// A directory whose clusters are full grows by a zeroed cluster; FAT32's
// root grows the same way; the fixed root of FAT12/16 cannot grow.
TEST_F(FileServices, DirectoriesGrowAndTheFixedRootFillsUp) {
  for (const WriteTestVolume& volume : WriteTestVolumes()) {
    SCOPED_TRACE(volume.Name);
    const std::string image = MapNewVolume(volume);
    MakeDirectory("C:\\MANY");
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
      names.push_back("F" + std::to_string(i) + ".TXT");
      PutDosFile("C:\\MANY\\" + names.back(), std::to_string(i));
    }
    int rootFiles = 0;
    int number = 0;
    while (rootFiles < 300 && (number = ErrorNumberOf([rootFiles] {
                                 PutDosFile("C:\\R" + std::to_string(rootFiles) + ".TXT", "r");
                               })) == 0) {
      ++rootFiles;
    }
    if (volume.FatBits == 32) {
      EXPECT_EQ(number, 0);
    } else {
      EXPECT_EQ(number, TooManyFilesError);
      // The label and MANY take two of the root's entries.
      EXPECT_EQ(rootFiles, volume.FatBits == 12 ? 222 : 62);
    }
    std::vector<std::string> listed;
    for (std::string name = FindFirstEntry("C:\\MANY\\*.*", 0x16); !name.empty();
         name = FindNextEntry())
      listed.push_back(name);
    EXPECT_EQ(listed, names);
    ResetDrives();
    const std::string bytes = FileBytes(image);
    const Layout layout = LayoutOf(bytes);
    // 42 entries of 32 bytes with "." and "..": three clusters of 512 bytes,
    // the end of the last one zero.
    std::uint32_t cluster =
        FirstCluster(bytes, layout, EntryOffset(bytes, layout, layout.RootCluster, "MANY       "));
    int clusters = 0;
    std::uint32_t last = cluster;
    for (; !EndsChain(layout, cluster) && clusters < 10;
         cluster = FatEntryOf(bytes, layout, cluster)) {
      last = cluster;
      ++clusters;
    }
    EXPECT_EQ(clusters, 3);
    const std::size_t used = (42 - 32) * 32;
    EXPECT_EQ(bytes.substr(ClusterOffset(layout, last) + used, 512 - used),
              std::string(512 - used, '\0'));
    EXPECT_TRUE(FsckFindsNothing(image));
    const auto tree = MtoolsTree(image);
    EXPECT_EQ(tree.count("\\MANY\\F39.TXT"), 1u);
    EXPECT_EQ(tree.count("\\R" + std::to_string(rootFiles - 1) + ".TXT"), 1u);
  }
}

// Deleting a file with a long name marks its long-name pieces deleted too;
// changing a file's attributes leaves its long name as it is.
TEST_F(FileServices, LongNamePiecesLeftAloneOrDeletedWithTheirFile) {
  for (const WriteTestVolume& volume : WriteTestVolumes()) {
    SCOPED_TRACE(volume.Name);
    const std::string image = MapNewVolume(volume, true);
    const std::string before = FileBytes(image);
    const Layout layout = LayoutOf(before);
    const std::uint32_t oldDir = FirstCluster(
        before, layout, EntryOffset(before, layout, layout.RootCluster, "OLDDIR     "));
    const std::size_t entry = EntryOffset(before, layout, oldDir, "ALONGF~1TEX");
    const std::size_t longDir = EntryOffset(before, layout, layout.RootCluster, "LONGDI~1   ");
    ASSERT_EQ(static_cast<std::uint8_t>(before[entry - 32 + 11]), 0x0F)
        << "mtools wrote no long name";
    SetAttributes("C:\\LONGDI~1", 0x12);
    DeleteFile("C:\\OLDDIR\\ALONGF~1.TEX");
    ResetDrives();
    const std::string after = FileBytes(image);
    EXPECT_EQ(after.substr(longDir - 64, 64), before.substr(longDir - 64, 64));
    EXPECT_EQ(static_cast<std::uint8_t>(after[longDir + 11]), 0x12);
    int pieces = 0;
    for (std::size_t at = entry - 32; static_cast<std::uint8_t>(before[at + 11]) == 0x0F;
         at -= 32) {
      EXPECT_EQ(static_cast<std::uint8_t>(after[at]), 0xE5) << "piece " << pieces;
      EXPECT_EQ(after.substr(at + 1, 31), before.substr(at + 1, 31));
      ++pieces;
    }
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(static_cast<std::uint8_t>(after[entry]), 0xE5);
    EXPECT_TRUE(FsckFindsNothing(image));
    const auto tree = MtoolsTree(image);
    EXPECT_EQ(tree.count("\\OLDDIR\\ALONGF~1.TEX"), 0u);
    EXPECT_EQ(tree.at("\\LONGDI~1").Entry.LongName, "Long Directory Name");
  }
}

// A name whose first character is 0xE5 is stored with 0x05 in its place,
// and found again as 0xE5.
TEST_F(FileServices, NameStartingWithE5IsStoredWith05) {
  const std::string image = MapNewVolume(WriteTestVolumes()[1]);
  const std::string name =
      "\xE5"
      "ABC.TXT";
  PutDosFile("C:\\" + name, "sigma");
  EXPECT_EQ(FindFirstEntry("C:\\?ABC.*", 0x20), name);
  EXPECT_EQ(GetDosFile("C:\\" + name), "sigma");
  ResetDrives();
  const std::string bytes = FileBytes(image);
  const Layout layout = LayoutOf(bytes);
  EXPECT_NE(EntryOffset(bytes, layout, 0,
                        "\x05"
                        "ABC    TXT"),
            0u);
  EXPECT_TRUE(FsckFindsNothing(image));
}

// ATTRIB /S clears bits while its search is open: every entry of the
// directory comes back once, in its order, whatever is made, changed or
// deleted meanwhile; queries and the details of what was found see each
// change at once.
TEST_F(FileServices, OpenSearchStaysRightWhileEntriesChange) {
  MapNewVolume(WriteTestVolumes()[2]);
  MakeDirectory("C:\\WORK");
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) {
    names.push_back("N" + std::to_string(i) + ".DAT");
    PutDosFile("C:\\WORK\\" + names.back(), std::string(static_cast<std::size_t>(i), 'n'));
  }
  DeleteFile("C:\\WORK\\N3.DAT");  // a free slot early in the directory
  names.erase(names.begin() + 3);
  std::vector<std::string> seen;
  int made = 0;
  for (std::string name = FindFirstEntry("C:\\WORK\\N*.DAT", 0x20); !name.empty();
       name = FindNextEntry()) {
    seen.push_back(name);
    const EntryDetails found = FoundEntryDetails();
    EXPECT_EQ(found.Name, name);
    EXPECT_EQ(found.Attributes, 0x20);
    SetAttributes("C:\\WORK\\" + name, 0x00);
    EXPECT_EQ(GetAttributes("C:\\WORK\\" + name), 0x00);
    EXPECT_EQ(FoundEntryDetails().Attributes, 0x00);
    // A new file takes a free slot before the search's place, or goes at
    // the end.
    PutDosFile("C:\\WORK\\M" + std::to_string(made++) + ".DAT", "m");
    // Entries behind the search and ahead of it are deleted; the next new
    // file takes the free slot behind it.
    if (seen.size() == 10) {
      DeleteFile("C:\\WORK\\N1.DAT");
      DeleteFile("C:\\WORK\\N50.DAT");
    }
    ASSERT_LE(seen.size(), 200u);
  }
  names.erase(std::find(names.begin(), names.end(), "N50.DAT"));
  EXPECT_EQ(seen, names);
  EXPECT_EQ(GetEntryDetails("C:\\WORK\\M0.DAT").Size, 1u);
}

// A file created over an existing one keeps the old content on the disk
// until it is closed; data appended to a file are not reached from it until
// it is closed. mtools, reading the image meanwhile, sees the old files.
TEST_F(FileServices, ChangedFilesReadAsTheyWereUntilClosed) {
  for (const WriteTestVolume& volume : WriteTestVolumes()) {
    SCOPED_TRACE(volume.Name);
    const std::string image = MapNewVolume(volume, true);
    const auto oldTree = MtoolsTree(image);
    const std::string oldText = oldTree.at("\\OLD.TXT").Bytes;
    const int replaced = CreateFile("C:\\OLD.TXT");
    WriteFile(replaced, BytesOf(PatternBytes(5000, 1)), 5000);
    const int appended = OpenFile("C:\\OLDDIR\\SMALL", FileAccess::ReadWrite);
    SeekFile(appended, 0, SeekOrigin::End);
    WriteFile(appended, BytesOf(PatternBytes(3000, 2)), 3000);
    const FsckReport during = RunFsck(image);
    for (const std::string& finding : during.Findings)
      EXPECT_TRUE(finding.rfind("Reclaimed ", 0) == 0 ||
                  finding == "Leaving filesystem unchanged." ||
                  finding.rfind("Free cluster summary uninitialized", 0) == 0)
          << finding;
    const auto duringTree = MtoolsTree(image);
    EXPECT_EQ(duringTree.at("\\OLD.TXT").Bytes, oldText);
    EXPECT_EQ(duringTree.at("\\OLDDIR\\SMALL").Bytes, "x");
    EXPECT_EQ(GetEntryDetails("C:\\OLD.TXT").Size, oldText.size());
    CloseFile(replaced);
    CloseFile(appended);
    EXPECT_TRUE(FsckFindsNothing(image));
    const auto tree = MtoolsTree(image);
    EXPECT_EQ(tree.at("\\OLD.TXT").Bytes, PatternBytes(5000, 1));
    EXPECT_EQ(tree.at("\\OLDDIR\\SMALL").Bytes, "x" + PatternBytes(3000, 2));
    EXPECT_EQ(GetEntryDetails("C:\\OLD.TXT").Size, 5000u);
  }
}

// FAT32's FSInfo count stays unknown while an open file holds clusters that
// nothing reaches yet (fsck.fat counts those as free), though other
// operations end meanwhile; the file's close sets it right.
TEST_F(FileServices, FsInfoCountUnknownWhileClustersAreUnreachable) {
  const std::string image = MapNewVolume(WriteTestVolumes()[2], true);
  const auto freeCount = [&image] { return Get32(FileBytes(image), 512 + 0x1E8); };
  const int handle = CreateFile("C:\\OPEN.DAT");
  WriteFile(handle, BytesOf(PatternBytes(10000, 9)), 10000);
  SetAttributes("C:\\OLD.TXT", 0x21);
  MakeDirectory("C:\\MEANTIME");
  EXPECT_EQ(freeCount(), 0xFFFFFFFFu);
  const FsckReport during = RunFsck(image);
  for (const std::string& finding : during.Findings) {
    EXPECT_TRUE(finding.rfind("Reclaimed ", 0) == 0 || finding == "Leaving filesystem unchanged." ||
                finding.rfind("Free cluster summary uninitialized", 0) == 0)
        << during.Output;
  }
  CloseFile(handle);
  EXPECT_EQ(freeCount(), GetDriveSpace('C').FreeClusters);
  EXPECT_TRUE(FsckFindsNothing(image));
}

// What mtools reads of a volume, one line an entry: path, attributes,
// date, time and bytes.
std::string TreeText(const std::map<std::string, MtoolsItem>& tree) {
  std::string text;
  for (const auto& [path, item] : tree) {
    text += path + " " + std::to_string(item.Entry.Attributes) + " " + item.Entry.Date + " " +
            item.Entry.Time + " " + std::to_string(item.Bytes.size()) + ":" + item.Bytes + "\n";
  }
  return text;
}

// Files given up instead of closed: one that replaced a file leaves it as it
// was, one that was made is gone, and the clusters written meanwhile are
// free again, so fsck.fat finds no lost cluster and FAT32's free count is
// right; the handles are closed.
TEST_F(FileServices, GivenUpFilesLeaveTheVolumeAsItWas) {
  for (const WriteTestVolume& volume : WriteTestVolumes()) {
    SCOPED_TRACE(volume.Name);
    const std::string image = MapNewVolume(volume, true);
    const std::string treeBefore = TreeText(MtoolsTree(image));
    const std::uint32_t freeBefore = GetDriveSpace('C').FreeClusters;
    const int replaced = CreateFile("C:\\OLD.TXT");
    WriteFile(replaced, BytesOf(PatternBytes(9000, 3)), 9000);
    const int made = CreateFile("C:\\OLDDIR\\NEW.DAT", 0x01);
    WriteFile(made, BytesOf(PatternBytes(20000, 4)), 20000);
    SetFileAttributes(made, 0x01);
    const int empty = CreateNewFile("C:\\EMPTY.DAT");
    EXPECT_LT(GetDriveSpace('C').FreeClusters, freeBefore);
    AbandonFile(replaced);
    AbandonFile(made);
    AbandonFile(empty);
    EXPECT_EQ(ErrorNumberOf([&] { FileSize(replaced); }), 52);
    EXPECT_EQ(ErrorNumberOf([&] { AbandonFile(made); }), 52);
    EXPECT_EQ(GetDriveSpace('C').FreeClusters, freeBefore);
    EXPECT_EQ(ErrorNumberOf([&] { GetAttributes("C:\\OLDDIR\\NEW.DAT"); }), 53);
    EXPECT_EQ(ErrorNumberOf([&] { GetAttributes("C:\\EMPTY.DAT"); }), 53);
    EXPECT_EQ(GetEntryDetails("C:\\OLD.TXT").Attributes, 0x20);
    ResetDrives();
    EXPECT_TRUE(FsckFindsNothing(image));
    EXPECT_EQ(TreeText(MtoolsTree(image)), treeBefore);
  }
}

// A file written and given its date, time and final attribute byte on the
// handle takes the byte as given (no archive bit, read-only too) and is put
// on the disk by one flush, the last thing CloseFile does; a new file's
// creation flushes nothing of its own.
TEST_F(FileServices, FileTakesItsAttributeByteAndOneFlushAtClose) {
  for (const WriteTestVolume& volume : WriteTestVolumes()) {
    SCOPED_TRACE(volume.Name);
    const std::string image = MapNewVolume(volume, true);
    const DosStamp stamp{PackDosDate(1993, 3, 5), PackDosTime(14, 7, 8)};
    StartVolumeWriteLog();
    const int made = CreateFile("C:\\OLDDIR\\MADE.DAT");
    WriteFile(made, BytesOf(PatternBytes(3000, 5)), 3000);
    WriteFile(made, BytesOf(PatternBytes(5000, 6)), 5000);
    SetFileStamp(made, stamp);
    SetFileAttributes(made, 0x07);
    CloseFile(made);
    std::vector<VolumeWriteRecord> log = TakeVolumeWriteLog();
    const auto flushes = [](const std::vector<VolumeWriteRecord>& records) {
      return std::count_if(records.begin(), records.end(),
                           [](const VolumeWriteRecord& record) { return record.Flush; });
    };
    EXPECT_EQ(flushes(log), 1);
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().Flush);
    // A file replaced takes its byte the same way.
    StartVolumeWriteLog();
    const int replaced = CreateFile("C:\\OLD.TXT");
    WriteFile(replaced, BytesOf(std::string("new")), 3);
    SetFileAttributes(replaced, 0x01);
    CloseFile(replaced);
    log = TakeVolumeWriteLog();
    EXPECT_EQ(flushes(log), 1);
    const int reading = OpenFile("C:\\OLDDIR\\SMALL", FileAccess::Read);
    EXPECT_EQ(ErrorNumberOf([&] { SetFileAttributes(reading, 0x00); }), 54);
    CloseFile(reading);
    const int other = CreateFile("C:\\OTHER.DAT");
    EXPECT_EQ(ErrorNumberOf([&] { SetFileAttributes(other, 0x10); }), 70);
    EXPECT_EQ(ErrorNumberOf([&] { SetFileAttributes(other, 0x08); }), 70);
    CloseFile(other);
    EXPECT_EQ(int{GetAttributes("C:\\OTHER.DAT")}, 0x20);
    ResetDrives();
    EXPECT_TRUE(FsckFindsNothing(image));
    const auto tree = MtoolsTree(image);
    const MtoolsItem& file = tree.at("\\OLDDIR\\MADE.DAT");
    EXPECT_EQ(file.Bytes, PatternBytes(3000, 5) + PatternBytes(5000, 6));
    EXPECT_EQ(int{file.Entry.Attributes}, 0x07);
    EXPECT_EQ(file.Stamp.Date, stamp.Date);
    EXPECT_EQ(file.Stamp.Time, stamp.Time);
    EXPECT_EQ(tree.at("\\OLD.TXT").Bytes, "new");
    EXPECT_EQ(int{tree.at("\\OLD.TXT").Entry.Attributes}, 0x01);
  }
}

// Truncating, overwriting in place, and writing past the end (the gap reads
// as zeros), through one handle.
TEST_F(FileServices, SeekOverwriteTruncateAndGrow) {
  for (const WriteTestVolume& volume : WriteTestVolumes()) {
    SCOPED_TRACE(volume.Name);
    const std::string image = MapNewVolume(volume);
    std::string model = PatternBytes(4000, 3);
    PutDosFile("C:\\EDIT.BIN", model);
    const int handle = OpenFile("C:\\EDIT.BIN", FileAccess::ReadWrite);
    EXPECT_EQ(SeekFile(handle, 100, SeekOrigin::Start), 100u);
    WriteFile(handle, BytesOf("middle"), 6);
    model.replace(100, 6, "middle");
    SeekFile(handle, 1500, SeekOrigin::Start);
    WriteFile(handle, nullptr, 0);
    model.resize(1500);
    EXPECT_EQ(FileSize(handle), 1500u);
    EXPECT_EQ(SeekFile(handle, 700, SeekOrigin::End), 2200u);
    WriteFile(handle, BytesOf("end"), 3);
    model += std::string(700, '\0') + "end";
    SeekFile(handle, -3, SeekOrigin::End);
    std::uint8_t back[3];
    EXPECT_EQ(ReadFile(handle, back, 3), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 3), "end");
    CloseFile(handle);
    EXPECT_EQ(GetDosFile("C:\\EDIT.BIN"), model);
    const int empty = OpenFile("C:\\EDIT.BIN", FileAccess::Write);
    WriteFile(empty, nullptr, 0);
    CloseFile(empty);
    ResetDrives();
    EXPECT_TRUE(FsckFindsNothing(image));
    EXPECT_EQ(MtoolsTree(image).at("\\EDIT.BIN").Bytes, "");
  }
}

// A disk filled to its last cluster: what fits is written, DosError 61,
// nothing is free; deleting the file gives all of it back.
TEST_F(FileServices, FillingTheDiskWritesWhatFits) {
  for (const WriteTestVolume& volume : WriteTestVolumes()) {
    SCOPED_TRACE(volume.Name);
    const std::string image = MapNewVolume(volume, true);
    const DriveSpace before = GetDriveSpace('C');
    const int handle = CreateFile("C:\\OLDDIR\\FULL.DAT");
    const std::string chunk = PatternBytes(1 << 20, 4);
    std::uint64_t written = 0;
    int number = 0;
    while (written < (std::uint64_t{1} << 30) && (number = ErrorNumberOf([&] {
                                                    WriteFile(handle, BytesOf(chunk), chunk.size());
                                                  })) == 0) {
      written += chunk.size();
    }
    EXPECT_EQ(number, DiskFullError);
    const std::uint32_t size = FileSize(handle);
    EXPECT_EQ(size, std::uint64_t{before.FreeClusters} * before.ClusterBytes);
    EXPECT_EQ(SeekFile(handle, 0, SeekOrigin::Current), size);
    EXPECT_EQ(GetDriveSpace('C').FreeClusters, 0u);
    EXPECT_EQ(ErrorNumberOf([] { PutDosFile("C:\\OLDDIR\\MORE.DAT", "more"); }), DiskFullError);
    CloseFile(handle);
    ResetDrives();
    EXPECT_TRUE(FsckFindsNothing(image));
    const auto tree = MtoolsTree(image);
    EXPECT_EQ(tree.at("\\OLDDIR\\FULL.DAT").Entry.Size, size);
    std::string expected;
    while (expected.size() < size)
      expected += chunk;
    expected.resize(size);
    EXPECT_TRUE(tree.at("\\OLDDIR\\FULL.DAT").Bytes == expected);
    EnableDriveWriting();
    MapDrive('C', image);
    DeleteFile("C:\\OLDDIR\\FULL.DAT");
    DeleteFile("C:\\OLDDIR\\MORE.DAT");
    EXPECT_EQ(GetDriveSpace('C').FreeClusters, before.FreeClusters);
    ResetDrives();
    EXPECT_TRUE(FsckFindsNothing(image));
  }
}

// Free space as mtools counts it; on FAT12 the clusters whose FAT entry
// crosses a 4096-byte block of the image are never used, and not counted.
TEST_F(FileServices, FreeSpaceAgreesWithMtools) {
  for (const WriteTestVolume& volume : WriteTestVolumes()) {
    SCOPED_TRACE(volume.Name);
    const std::string image = MapNewVolume(volume, true);
    PutDosFile("C:\\SOME.DAT", PatternBytes(10000, 5));
    const DriveSpace space = GetDriveSpace('C');
    ResetDrives();
    const std::string listing = CommandOutput("mdir -i '" + image + "' ::/");
    const std::size_t at = listing.find(" bytes free");
    ASSERT_NE(at, std::string::npos) << listing;
    std::size_t start = listing.rfind('\n', at) + 1;
    std::string digits;
    for (char c : listing.substr(start, at - start)) {
      if (c >= '0' && c <= '9')
        digits += c;
    }
    // A 1.44 MB diskette has one such cluster (2389), the other volumes none.
    const std::uint64_t unused = volume.FatBits == 12 ? 512 : 0;
    EXPECT_EQ(space.FreeBytes() + unused, std::stoull(digits));
    EXPECT_EQ(space.ClusterBytes, 512u);
  }
}

// In a group commit, a file larger than what a group holds goes to the disk
// while it is written, its data reached from nothing until its close: the
// log shows flushes before the close, a copy of the image taken then holds
// no such file (a new file's entry is on the disk as a deleted one until
// its close), and once the group ends the image holds the file whole.
TEST_F(FileServices, LargeFileInAGroupIsCommittedWhileItIsWritten) {
  const std::string image = MapNewVolume(WriteTestVolumes()[2], true);
  const std::string bytes = PatternBytes(34 * 1000 * 1000, 77);
  BeginDriveWriteGroup('C');
  StartVolumeWriteLog();
  const int handle = CreateFile("C:\\OLDDIR\\LARGE.DAT");
  for (std::size_t at = 0; at < bytes.size(); at += 65536)
    WriteFile(handle, BytesOf(bytes) + at, std::min<std::size_t>(65536, bytes.size() - at));
  const std::vector<VolumeWriteRecord> whileWritten = TakeVolumeWriteLog();
  EXPECT_GE(std::count_if(whileWritten.begin(), whileWritten.end(),
                          [](const VolumeWriteRecord& record) { return record.Flush; }),
            2)
      << "the data went to the disk before the close";
  const std::string copy = ScratchFolder() + "/while-written.img";
  WriteSparseImage(copy, FileBytes(image));
  EXPECT_EQ(MtoolsTree(copy).count("\\OLDDIR\\LARGE.DAT"), 0u) << "no file before its close";
  CloseFile(handle);
  EndDriveWriteGroup('C');
  ResetDrives();
  EXPECT_TRUE(FsckFindsNothing(image));
  const std::map<std::string, MtoolsItem> tree = MtoolsTree(image);
  ASSERT_EQ(tree.count("\\OLDDIR\\LARGE.DAT"), 1u);
  EXPECT_TRUE(tree.at("\\OLDDIR\\LARGE.DAT").Bytes == bytes);
}

// Changing one attribute byte writes that entry's sector and nothing else:
// the image differs from before in that byte alone, and one write was made.
TEST_F(FileServices, AttributeChangeWritesOneEntryAndNothingElse) {
  for (const WriteTestVolume& volume : WriteTestVolumes()) {
    SCOPED_TRACE(volume.Name);
    const std::string image = MapNewVolume(volume, true);
    PutDosFile("C:\\OLDDIR\\INNER\\CHANGED.TXT", "needs backup");
    GetAttributes("C:\\OLDDIR\\INNER\\CHANGED.TXT");
    const std::string before = FileBytes(image);
    StartVolumeWriteLog();
    SetAttributes("C:\\OLDDIR\\INNER\\CHANGED.TXT", 0x00);
    const std::vector<VolumeWriteRecord> log = TakeVolumeWriteLog();
    const std::string after = FileBytes(image);
    ASSERT_EQ(before.size(), after.size());
    std::vector<std::size_t> differences;
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i] != after[i])
        differences.push_back(i);
    }
    const Layout layout = LayoutOf(before);
    const std::uint32_t inner = FirstCluster(
        before, layout,
        EntryOffset(before, layout,
                    FirstCluster(before, layout,
                                 EntryOffset(before, layout, layout.RootCluster, "OLDDIR     ")),
                    "INNER      "));
    const std::size_t entry = EntryOffset(before, layout, inner, "CHANGED TXT");
    EXPECT_EQ(differences, std::vector<std::size_t>{entry + 11});
    EXPECT_EQ(static_cast<std::uint8_t>(after[entry + 11]), 0x00);
    std::size_t writes = 0;
    for (const VolumeWriteRecord& record : log) {
      if (record.Flush)
        continue;
      ++writes;
      EXPECT_EQ(record.ImageOffset / 512, entry / 512) << "a write outside the entry's sector";
      EXPECT_EQ((record.ImageOffset + record.Length - 1) / 512, entry / 512);
    }
    EXPECT_EQ(writes, 1u);
    // Setting the byte it already has writes nothing at all.
    StartVolumeWriteLog();
    SetAttributes("C:\\OLDDIR\\INNER\\CHANGED.TXT", 0x00);
    EXPECT_TRUE(TakeVolumeWriteLog().empty());
  }
}

// A file open to read tells when another program changed its entry on the
// disk (its size, first cluster, date, time or attribute byte), whatever the
// drive's own listing still says; our own changes to other entries of its
// sector are not changes of it.
TEST_F(FileServices, FileChangedOnDiskSeesTheEntryAsTheDiskHoldsIt) {
  for (const WriteTestVolume& volume : WriteTestVolumes()) {
    SCOPED_TRACE(volume.Name);
    const std::string image = MapNewVolume(volume, true);
    PutDosFile("C:\\OLDDIR\\WATCHED.TXT", "watched bytes");
    PutDosFile("C:\\OLDDIR\\OTHER.TXT", "other bytes");
    const std::string before = FileBytes(image);
    const Layout layout = LayoutOf(before);
    const std::size_t entry =
        EntryOffset(before, layout,
                    FirstCluster(before, layout,
                                 EntryOffset(before, layout, layout.RootCluster, "OLDDIR     ")),
                    "WATCHED TXT");
    for (const std::size_t field :
         {std::size_t{11}, std::size_t{22}, std::size_t{24}, std::size_t{26}, std::size_t{28}}) {
      SCOPED_TRACE("entry byte " + std::to_string(field));
      const int handle = OpenFile("C:\\OLDDIR\\WATCHED.TXT", FileAccess::Read);
      EXPECT_FALSE(FileChangedOnDisk(handle));
      SetAttributes("C:\\OLDDIR\\OTHER.TXT", 0x00);
      EXPECT_FALSE(FileChangedOnDisk(handle));
      std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(static_cast<std::streamoff>(entry + field));
      file.put(static_cast<char>(before[entry + field] ^ 0x01));
      file.flush();
      EXPECT_TRUE(FileChangedOnDisk(handle));
      file.seekp(static_cast<std::streamoff>(entry + field));
      file.put(before[entry + field]);
      file.close();
      EXPECT_FALSE(FileChangedOnDisk(handle));
      CloseFile(handle);
      SetAttributes("C:\\OLDDIR\\OTHER.TXT", 0x20);
    }
  }
}

// Dates and times: set on an entry, on a handle before it is closed, or the
// clock's at close; mdir and mcopy -m read them back to the two seconds.
TEST_F(FileServices, DatesAndTimesAsSetOrAsTheClockSays) {
  for (const WriteTestVolume& volume : WriteTestVolumes()) {
    SCOPED_TRACE(volume.Name);
    const std::string image = MapNewVolume(volume, true);
    const DosStamp old{PackDosDate(1991, 7, 4), PackDosTime(23, 59, 58)};
    SetEntryStamp("C:\\OLD.TXT", old);
    SetEntryStamp("C:\\OLDDIR", DosStamp{PackDosDate(1989, 1, 2), PackDosTime(3, 4, 6)});
    const int handle = CreateFile("C:\\KEPT.TXT");
    WriteFile(handle, BytesOf("kept"), 4);
    SetFileStamp(handle, DosStamp{PackDosDate(2000, 2, 29), PackDosTime(12, 0, 30)});
    CloseFile(handle);
    SetDateAndTime(12, 31, 2099, TimeOfDay{1, 2, 3, 0});
    PutDosFile("C:\\NOW.TXT", "now");
    EXPECT_EQ(GetEntryDetails("C:\\OLD.TXT").Stamp.Time, old.Time);
    EXPECT_EQ(GetEntryDetails("C:\\NOW.TXT").Stamp.Date, PackDosDate(2099, 12, 31));
    ResetDrives();
    EXPECT_TRUE(FsckFindsNothing(image));
    const auto tree = MtoolsTree(image);
    struct Expected {
      const char* Path;
      const char* Date;
      const char* Time;
      int Seconds;
    };
    for (const Expected& expected : {Expected{"\\OLD.TXT", "1991-07-04", "23:59", 58},
                                     Expected{"\\KEPT.TXT", "2000-02-29", "12:00", 30},
                                     Expected{"\\NOW.TXT", "2099-12-31", "1:02", 2}}) {
      EXPECT_EQ(tree.at(expected.Path).Entry.Date, expected.Date) << expected.Path;
      EXPECT_EQ(tree.at(expected.Path).Entry.Time, expected.Time) << expected.Path;
      EXPECT_EQ(DosSeconds(tree.at(expected.Path).Stamp.Time), expected.Seconds) << expected.Path;
    }
    EXPECT_EQ(tree.at("\\OLDDIR").Entry.Date, "1989-01-02");
  }
}

// The label in the root and in the boot sector (and FAT32's backup boot
// sector), set, changed and removed.
TEST_F(FileServices, VolumeLabelSetChangedAndRemoved) {
  for (const WriteTestVolume& volume : WriteTestVolumes()) {
    SCOPED_TRACE(volume.Name);
    const std::string image = MapNewVolume(volume);
    const std::size_t field = volume.FatBits == 32 ? 0x47 : 0x2B;
    struct Step {
      const char* Text;
      const char* Stored;
      const char* Shown;
    };
    for (const Step& step : {Step{"BACKUP.001", "BACKUP  001", "BACKUP.001"},
                             Step{"my disk", "MY DISK    ", "MY DISK"}, Step{"", "", ""},
                             Step{"AGAIN", "AGAIN      ", "AGAIN"}}) {
      SetVolumeLabel('C', step.Text);
      EXPECT_EQ(GetVolumeLabel('C'), step.Shown) << step.Text;
      const std::string bytes = FileBytes(image);
      const std::string boot = *step.Stored != 0 ? step.Stored : "NO NAME    ";
      EXPECT_EQ(bytes.substr(field, 11), boot) << step.Text;
      if (volume.FatBits == 32) {
        EXPECT_EQ(bytes.substr(6 * 512 + field, 11), boot) << step.Text;
      }
      std::string shown = step.Stored;
      while (!shown.empty() && shown.back() == ' ')
        shown.pop_back();
      EXPECT_EQ(MtoolsLabel(image), shown) << step.Text;
      EXPECT_TRUE(FsckFindsNothing(image)) << step.Text;
    }
  }
}

// A volume mapped without drive writing refuses every write and is left
// byte for byte as it was.
TEST_F(FileServices, ReadOnlyDriveRefusesEveryWrite) {
  const std::string image = ScratchFolder() + "/ro.img";
  MakeWriteTestVolume(WriteTestVolumes()[0], image, true);
  const std::string before = FileBytes(image);
  ResetDrives();  // drive writing off
  MapDrive('C', image);
  EXPECT_FALSE(DriveOpenedForWriting('C'));
  const std::vector<std::pair<const char*, std::function<void()>>> writes{
      {"create", [] { CreateFile("C:\\NEW.TXT"); }},
      {"open to write", [] { OpenFile("C:\\OLD.TXT", FileAccess::Write); }},
      {"delete", [] { DeleteFile("C:\\OLD.TXT"); }},
      {"make a directory", [] { MakeDirectory("C:\\NEWDIR"); }},
      {"remove a directory", [] { RemoveDirectory("C:\\OLDDIR\\INNER"); }},
      {"attributes", [] { SetAttributes("C:\\OLD.TXT", 0x00); }},
      {"date", [] { SetEntryStamp("C:\\OLD.TXT", DosStamp{}); }},
      {"label", [] { SetVolumeLabel('C', "NEW"); }},
  };
  for (const auto& [what, write] : writes)
    EXPECT_EQ(ErrorNumberOf(write), PermissionDeniedError) << what;
  EXPECT_EQ(GetDosFile("C:\\OLDDIR\\SMALL"), "x");
  ResetDrives();
  EXPECT_TRUE(FileBytes(image) == before);
}

// A damaged structure found while writing: DosError 57, nothing of the
// operation written, and no write at all after it.
TEST_F(FileServices, DamageFoundWhileWritingStopsAllWriting) {
  struct Damage {
    const char* What;
    std::function<void(std::string&, const Layout&)> Apply;
  };
  const std::vector<Damage> damages{
      {"chain shorter than the size",
       [](std::string& b, const Layout& l) {
         const std::uint32_t first =
             FirstCluster(b, l, EntryOffset(b, l, l.RootCluster, "OLD     TXT"));
         SetFatEntry(b, l, first, l.FatBits == 12 ? 0xFFF : 0xFFFF);
       }},
      {"chain that loops",
       [](std::string& b, const Layout& l) {
         const std::uint32_t first =
             FirstCluster(b, l, EntryOffset(b, l, l.RootCluster, "OLD     TXT"));
         SetFatEntry(b, l, first + 1, first);
       }},
      {"chain into a free cluster",
       [](std::string& b, const Layout& l) {
         const std::uint32_t first =
             FirstCluster(b, l, EntryOffset(b, l, l.RootCluster, "OLD     TXT"));
         SetFatEntry(b, l, first, 0);
       }},
  };
  for (const WriteTestVolume& volume : {WriteTestVolumes()[0], WriteTestVolumes()[2]}) {
    for (const Damage& damage : damages) {
      SCOPED_TRACE(volume.Name + ": " + damage.What);
      const std::string image = ScratchFolder() + "/damaged.img";
      MakeWriteTestVolume(volume, image, true);
      std::string bytes = FileBytes(image);
      damage.Apply(bytes, LayoutOf(bytes));
      ResetDrives();
      EnableDriveWriting();
      MapDriveImage('C', bytes);
      EXPECT_EQ(ErrorNumberOf([] { OpenFile("C:\\OLD.TXT", FileAccess::Write); }), DeviceIoError);
      EXPECT_EQ(ErrorNumberOf([] { PutDosFile("C:\\OLDDIR\\NEW.TXT", "new"); }), DeviceIoError);
      EXPECT_EQ(ErrorNumberOf([] { SetAttributes("C:\\OLDDIR\\SMALL", 0); }), DeviceIoError);
      EXPECT_EQ(GetDosFile("C:\\OLDDIR\\SMALL"), "x");  // reading goes on
      EXPECT_TRUE(MappedImageBytes('C').Bytes == bytes);
    }
  }
}

// One volume is never written through two drives, whose listings would not
// know of each other's changes; read-only, it may be mapped twice, and the
// partitions of one disk image are volumes of their own.
TEST_F(FileServices, OneWritableVolumeIsOneDrive) {
  const std::string image = MapNewVolume(WriteTestVolumes()[0]);
  try {
    MapDrive('D', image);
    ADD_FAILURE() << "mapped twice";
  } catch (const DosError& error) {
    EXPECT_EQ(error.Number, DeviceUnavailableError);
    EXPECT_EQ(error.Message, "is mapped as C: already");
  }
  EXPECT_FALSE(DriveIsMapped('D'));
  MapDrive('C', image);  // the same letter again replaces the drive
  ResetDrives();
  MapDrive('C', image);
  MapDrive('D', image);
  EXPECT_TRUE(DriveIsMapped('D'));
  // A disk image of two FAT partitions, each its own drive.
  ResetDrives();
  EnableDriveWriting();
  const std::string disk = ScratchFolder() + "/two.img";
  std::string bytes = FileBytes(FixtureImage("fat_disk"));
  bytes[446 + 4] = 0x0E;  // entry 1 (sectors 2048 to 4095) made a FAT partition too
  std::ofstream(disk, std::ios::binary) << bytes;
  ASSERT_EQ(RunCommand("mkfs.fat -F 12 --offset 2048 '" + disk + "' 1024"), 0);
  MapDrive('C', disk, 1);
  MapDrive('D', disk, 2);
  PutDosFile("C:\\ONE.TXT", "one");
  PutDosFile("D:\\TWO.TXT", "two");
  EXPECT_EQ(GetDosFile("C:\\ONE.TXT"), "one");
  EXPECT_EQ(GetDosFile("D:\\TWO.TXT"), "two");
  EXPECT_EQ(ErrorNumberOf([&disk] { MapDrive('E', disk, 2); }), DeviceUnavailableError);
  ResetDrives();
  EXPECT_TRUE(FsckFindsNothing(image));
}

// A partition of a disk image is written inside the partition only, and
// mtools finds what was written there.
TEST_F(FileServices, PartitionOfADiskImage) {
  const std::string image = ScratchFolder() + "/disk.img";
  std::filesystem::copy_file(FixtureImage("fat_disk"), image);
  const std::string before = FileBytes(image);
  MapDrive('C', image, 2);
  PutDosFile("C:\\UTIL\\INSIDE.TXT", PatternBytes(9000, 6));
  MakeDirectory("C:\\MADE");
  SetVolumeLabel('C', "PARTED.NEW");
  ResetDrives();
  const std::string after = FileBytes(image);
  const std::size_t start = 4096 * 512;
  const std::size_t end = start + 32768 * 512;
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(after.compare(0, start, before, 0, start) == 0);
  EXPECT_TRUE(after.compare(end, std::string::npos, before, end, std::string::npos) == 0);
  const std::string mtoolsImage = image + "@@" + std::to_string(start);
  const std::string partition = ScratchFolder() + "/partition.img";
  std::ofstream(partition, std::ios::binary) << after.substr(start, end - start);
  EXPECT_TRUE(FsckFindsNothing(partition));
  const auto tree = MtoolsTree(mtoolsImage);
  EXPECT_EQ(tree.at("\\UTIL\\INSIDE.TXT").Bytes, PatternBytes(9000, 6));
  EXPECT_EQ(tree.count("\\MADE"), 1u);
  EXPECT_EQ(MtoolsLabel(mtoolsImage), "PARTED  NEW");
}

}  // namespace

namespace {

// A file made and closed without a byte written, in a directory whose
// clusters are full: the directory grows by a cluster for its entry, and
// the close ends that operation as any other (the FAT32 free count set
// right, the volume flushed), so fsck.fat finds nothing.
TEST_F(FileServices, EmptyFileThatGrowsItsDirectoryEndsItsOperation) {
  const std::string image = MapNewVolume(WriteTestVolumes()[2]);
  MakeDirectory("C:\\FULL");
  // 512-byte clusters: "." and ".." and fourteen files fill the first.
  for (int number = 0; number < 14; ++number)
    PutDosFile("C:\\FULL\\F" + std::to_string(number), "f");
  const std::uint32_t free = GetDriveSpace('C').FreeClusters;
  CloseFile(CreateFile("C:\\FULL\\EMPTY"));
  EXPECT_EQ(GetDriveSpace('C').FreeClusters, free - 1) << "the directory grew";
  ResetDrives();
  EXPECT_TRUE(FsckFindsNothing(image));
}

}  // namespace
