// The whole loop on images other tools made: BACKUP of a whole drive onto a
// diskette box, then RESTORE of that set onto a freshly made empty image.
// mtools then reads the same tree, long names, bytes, dates and times, and
// attributes without the archive bit; fsck.fat finds nothing on any image touched; and
// the source differs from before only in the archive bits of the files
// backed up.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "tests/support/dos_runs.h"
#include "tests/support/fat_write_pattern.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// The files DOS keeps in the root that BACKUP leaves out and RESTORE never writes there.
bool IsRootSystemFile(const std::string& path) {
  for (const char* name :
       {"\\IO.SYS", "\\MSDOS.SYS", "\\IBMBIO.COM", "\\IBMDOS.COM", "\\COMMAND.COM"}) {
    if (path == name)
      return true;
  }
  return false;
}

struct RoundTripSource {
  std::string Name;
  std::string Image;        // the source image (a copy the test may change)
  std::string MtoolsImage;  // how mtools names its volume (IMAGE or IMAGE@@OFFSET)
  std::uint64_t VolumeOffset = 0;
  std::string TargetMkfs;  // mkfs.fat options and size of the fresh target
};

class RoundTrip : public ::testing::Test {
 protected:
  // Backs source up whole, restores the set onto a fresh image and checks
  // every image and byte on the way. Returns the diskettes the set took.
  int BackUpAndRestore(const RoundTripSource& source) {
    SCOPED_TRACE(source.Name);
    const std::string scratch = ScratchFolder();
    const std::string box = scratch + "/box";
    const std::string target = scratch + "/target.img";
    const std::string before = FileBytes(source.Image);
    const std::map<std::string, MtoolsItem> tree = MtoolsTree(source.MtoolsImage);
    // Each diskette's "Strike any key when ready" takes one key.
    const std::string keys(64, ' ');

    EnableDriveWriting();
    MapDrive('C', source.Image);
    MapDisketteBox('A', box);
    SelectDrive('C');
    const DosRun backup = RunDosLine("BACKUP C:\\*.* A: /S", keys);
    EXPECT_EQ(backup.ExitCode, 0) << backup.Output;
    const int diskettes = DisketteCount('A');
    ResetDrives();

    // The source: the same bytes but one bit, the archive bit, of the entry
    // of each file that had it and was backed up.
    const std::string after = FileBytes(source.Image);
    EXPECT_EQ(after.size(), before.size());
    std::size_t cleared = 0;
    for (std::size_t at = 0; at < before.size(); ++at) {
      if (before[at] == after[at])
        continue;
      const unsigned change = static_cast<unsigned char>(before[at] ^ after[at]);
      EXPECT_EQ(change, 0x20u) << "byte " << at << " changed by more than the archive bit";
      EXPECT_EQ((at - source.VolumeOffset) % 32, 11u) << "byte " << at << " is no attribute byte";
      EXPECT_EQ(static_cast<unsigned char>(after[at]) & 0x20u, 0u) << "byte " << at;
      ++cleared;
    }
    std::size_t flagged = 0;
    for (const auto& [path, item] : tree) {
      if (!item.Directory && (item.Entry.Attributes & 0x28) == 0x20 && !IsRootSystemFile(path))
        ++flagged;
    }
    EXPECT_EQ(cleared, flagged);

    const std::size_t sizeAt = source.TargetMkfs.rfind(' ');
    if (RunCommand("mkfs.fat -C " + source.TargetMkfs.substr(0, sizeAt) + " -n RESTORED '" +
                   target + "' " + source.TargetMkfs.substr(sizeAt + 1)) != 0) {
      ADD_FAILURE() << "mkfs.fat " << source.TargetMkfs;
      return diskettes;
    }
    EnableDriveWriting();
    MapDrive('D', target);
    MapDisketteBox('A', box);
    SelectDrive('D');
    const DosRun restore = RunDosLine("RESTORE A: D:\\*.* /S", keys);
    EXPECT_EQ(restore.ExitCode, 0) << restore.Output;
    ResetDrives();

    // The target holds the tree, but for the root's system files, the label
    // and the directories that hold no file (a set records files, each in
    // its directory): each file's bytes, date and time, and its attributes
    // without the archive bit.
    std::map<std::string, MtoolsItem> restored = MtoolsTree(target);
    const auto holdsAFile = [&tree](const std::string& directory) {
      for (const auto& [path, item] : tree) {
        if (!item.Directory && path.rfind(directory + "\\", 0) == 0)
          return true;
      }
      return false;
    };
    for (const auto& [path, item] : tree) {
      if ((item.Entry.Attributes & 0x08) != 0 || IsRootSystemFile(path) ||
          (item.Directory && !holdsAFile(path))) {
        continue;
      }
      const auto found = restored.find(path);
      if (found == restored.end()) {
        ADD_FAILURE() << path << " was not restored";
        continue;
      }
      EXPECT_EQ(found->second.Directory, item.Directory) << path;
      EXPECT_EQ(found->second.Entry.LongName, item.Entry.LongName) << path;
      if (!item.Directory) {
        EXPECT_TRUE(found->second.Bytes == item.Bytes) << path << " differs";
        EXPECT_EQ(found->second.Stamp.Date, item.Stamp.Date) << path;
        EXPECT_EQ(found->second.Stamp.Time, item.Stamp.Time) << path;
        EXPECT_EQ(found->second.Entry.Attributes, item.Entry.Attributes & 0x07) << path;
      }
      restored.erase(found);
    }
    for (const auto& [path, item] : restored) {
      EXPECT_NE(item.Entry.Attributes & 0x08, 0) << path << " is on the target, not the source";
    }

    // fsck.fat reads a bare volume: a partition is taken out of its disk first.
    std::string sourceVolume = source.Image;
    if (source.VolumeOffset != 0) {
      sourceVolume = scratch + "/source-volume.img";
      std::ofstream(sourceVolume, std::ios::binary) << after.substr(source.VolumeOffset);
    }
    for (const std::string& image : {sourceVolume, target}) {
      const FsckReport fsck = RunFsck(image);
      EXPECT_EQ(fsck.Status, 0) << image << "\n" << fsck.Output;
      EXPECT_TRUE(fsck.Findings.empty()) << image << "\n" << fsck.Output;
    }
    for (int number = 1; number <= diskettes; ++number) {
      char name[32];
      std::snprintf(name, sizeof name, "/DISK%04d.IMG", number);
      const FsckReport fsck = RunFsck(box + name);
      EXPECT_EQ(fsck.Status, 0) << name << "\n" << fsck.Output;
      EXPECT_TRUE(fsck.Findings.empty()) << name << "\n" << fsck.Output;
    }
    return diskettes;
  }
};

TEST_F(RoundTrip, EveryFatTypeWithFilesAcrossDiskettes) {
  for (const WriteTestVolume& volume : WriteTestVolumes()) {
    const std::string scratch = ScratchFolder();
    const std::string image = scratch + "/" + volume.Name + ".img";
    MakeWriteTestVolume(volume, image, true);
    // A file of more than one diskette, and one of many clusters in a directory.
    const std::size_t bigBytes = volume.FatBits == 12 ? 600000 : 2000000;
    std::ofstream(scratch + "/big", std::ios::binary) << PatternBytes(bigBytes, 3);
    std::ofstream(scratch + "/mid", std::ios::binary) << PatternBytes(70000, 4);
    ASSERT_EQ(RunCommand("mcopy -i '" + image + "' '" + scratch + "/big' ::/BIG.DAT && mcopy -i '" +
                         image + "' '" + scratch + "/mid' ::/OLDDIR/INNER/MID.DAT"),
              0);
    const int diskettes = BackUpAndRestore(
        {volume.Name, image, image, 0, volume.MkfsOptions + " " + std::to_string(volume.SizeKb)});
    // The FAT12 volume is itself a diskette; the others need more than one.
    EXPECT_GE(diskettes, volume.FatBits == 12 ? 1 : 2) << volume.Name;
  }
}

TEST_F(RoundTrip, TheSampleDrive) {
  const std::string image = ScratchFolder() + "/sample.img";
  std::filesystem::copy_file(FixtureImage("sample"), image);
  // The sample's one FAT16 partition starts at sector 2048.
  BackUpAndRestore({"sample", image, image + "@@1048576", 1048576, "-F 16 32768"});
}

}  // namespace
