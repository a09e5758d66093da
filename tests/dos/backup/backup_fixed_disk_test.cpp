// BACKUP to a target that is no diskette: a folder drive, a hard-disk image
// mapped as A:, a partition mapped as B:, a diskette-sized image mapped as
// D:. The set goes in the target's directory \BACKUP (made when missing),
// only the files in it are erased, and nothing else of the target changes:
// not its root's files, not its other directories, not its label. RESTORE
// from that drive finds the set there; /A adds to it. Images are made by
// mkfs.fat and read back by mtools; the folder by its host entries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "tests/dos/sets/backup_checks.h"
#include "tests/support/dos_runs.h"
#include "tests/support/fat_test_images.h"
#include "tests/support/fat_write_pattern.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/folder_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The root's system files, which BACKUP leaves out.
bool IsSystemFileOfTheRoot(const std::string& path) {
  for (const char* name :
       {"\\IO.SYS", "\\MSDOS.SYS", "\\IBMBIO.COM", "\\IBMDOS.COM", "\\COMMAND.COM"}) {
    if (path == name)
      return true;
  }
  return false;
}

// What mtools sees of each entry: attributes, date, time, bytes.
std::map<std::string, std::string> Described(const std::map<std::string, MtoolsItem>& tree) {
  std::map<std::string, std::string> described;
  for (const auto& [path, item] : tree) {
    described[path] = std::to_string(item.Entry.Attributes) + " " + item.Entry.Date + " " +
                      item.Entry.Time + " " + item.Bytes;
  }
  return described;
}

// The entries of a description that lie outside \BACKUP.
std::map<std::string, std::string> OutsideSetFolder(std::map<std::string, std::string> entries,
                                                    const std::string& folder) {
  for (auto at = entries.begin(); at != entries.end();) {
    if (at->first == folder || at->first.rfind(folder + "\\", 0) == 0 ||
        at->first.rfind(folder + "/", 0) == 0) {
      at = entries.erase(at);
    } else {
      ++at;
    }
  }
  return entries;
}

// A target drive and how to look at it from the host.
struct FixedDisk {
  std::string Name;
  char Letter = 0;
  std::string Path;    // what is mapped
  int Partition = 0;   // of a disk image
  std::string Mtools;  // the image as mtools names it, "" for a folder
};

class BackupFixedDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    Scratch = ScratchFolder();
    Source = Scratch + "/source.img";
    fs::copy_file(FixtureImage("backup_tree"), Source);
  }

  void Map(const FixedDisk& disk) {
    ResetDrives();
    EnableDriveWriting();
    MapDrive('C', Source);
    MapDrive(disk.Letter, disk.Path, disk.Partition);
    SelectDrive('C');
  }

  // Each kind of fixed disk, holding files in its root (one read-only, one
  // hidden), a directory, and a \BACKUP with an old read-only file and a
  // directory of its own.
  std::vector<FixedDisk> MakeFixedDisks() {
    std::vector<FixedDisk> disks;
    const std::string folder = Scratch + "/folder";
    PutHostFile(folder + "/ROOT.TXT", "root file");
    PutHostFile(folder + "/RO.TXT", "read-only root file");
    chmod((folder + "/RO.TXT").c_str(), 0444);
    PutHostFile(folder + "/HIDDEN.TXT", "hidden root file");
    SetDosAttributeValue(folder + "/HIDDEN.TXT", "0x22");
    PutHostFile(folder + "/DIR/IN.TXT", "in a directory");
    PutHostFile(folder + "/BACKUP/OLD.DAT", "an old set's file");
    chmod((folder + "/BACKUP/OLD.DAT").c_str(), 0444);
    PutHostFile(folder + "/BACKUP/KEPT/X.TXT", "a directory of \\BACKUP");
    disks.push_back({"a folder drive", 'B', folder, 0, ""});

    const auto fill = [&](const std::string& mtools) {
      const std::string put = Scratch + "/put";
      PutHostFile(put, "root file");
      for (const std::string& command :
           {"mcopy -i '" + mtools + "' '" + put + "' ::/ROOT.TXT",
            "mcopy -i '" + mtools + "' '" + put + "' ::/RO.TXT",
            "mattrib -i '" + mtools + "' +r ::/RO.TXT",
            "mmd -i '" + mtools + "' ::/DIR ::/BACKUP ::/BACKUP/KEPT",
            "mcopy -i '" + mtools + "' '" + put + "' ::/DIR/IN.TXT",
            "mcopy -i '" + mtools + "' '" + put + "' ::/BACKUP/OLD.DAT",
            "mattrib -i '" + mtools + "' +r ::/BACKUP/OLD.DAT",
            "mcopy -i '" + mtools + "' '" + put + "' ::/BACKUP/KEPT/X.TXT"}) {
        EXPECT_EQ(RunCommand(command), 0) << command;
      }
    };
    const std::string hard = Scratch + "/hard.img";
    EXPECT_EQ(RunCommand("mkfs.fat -C -F 16 -n HARDDISK '" + hard + "' 16384"), 0);
    fill(hard);
    disks.push_back({"a hard-disk image as A:", 'A', hard, 0, hard});

    const std::string parted = Scratch + "/parted.img";
    fs::copy_file(FixtureImage("fat_disk"), parted);
    const std::string partition = parted + "@@" + std::to_string(4096 * 512);
    fill(partition);
    disks.push_back({"a partition as B:", 'B', parted, 2, partition});

    const std::string small = Scratch + "/small.img";
    EXPECT_EQ(RunCommand("mkfs.fat -C -n SMALLDISK '" + small + "' 1440"), 0);
    fill(small);
    disks.push_back({"a diskette-sized image as D:", 'D', small, 0, small});
    return disks;
  }

  // How the target looks from the host: by mtools, or the folder's entries.
  std::map<std::string, std::string> Look(const FixedDisk& disk) const {
    if (disk.Mtools.empty()) {
      std::map<std::string, std::string> snapshot = FolderSnapshot(disk.Path);
      snapshot.erase(".");  // its own times change as \BACKUP is made in it
      return snapshot;
    }
    std::map<std::string, std::string> described = Described(MtoolsTree(disk.Mtools));
    described["(label)"] = MtoolsLabel(disk.Mtools);
    return described;
  }
  std::string SetFolderPath(const FixedDisk& disk) const {
    return disk.Mtools.empty() ? "BACKUP" : "\\BACKUP";
  }

  std::string Scratch;
  std::string Source;
};

TEST_F(BackupFixedDisk, SetGoesInBackslashBackupAndNothingElseChanges) {
  const std::map<std::string, MtoolsItem> sourceTree = MtoolsTree(Source);
  for (const FixedDisk& disk : MakeFixedDisks()) {
    SCOPED_TRACE(disk.Name);
    const std::string drive = std::string(1, disk.Letter) + ":";
    const std::map<std::string, std::string> before = Look(disk);
    Map(disk);
    EXPECT_FALSE(DriveIsDiskette(disk.Letter));
    const DosRun run = RunDosLine("BACKUP C:\\*.* " + drive + " /S", "x");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output.substr(0, run.Output.find("*** Backing up")),
              "\nWARNING! Files in the target drive\n" + drive +
                  "\\BACKUP directory will be erased\nStrike any key when ready\n\n");
    ResetDrives();

    // Nothing outside \BACKUP changed; in it only the set and its directory.
    const std::map<std::string, std::string> after = Look(disk);
    EXPECT_EQ(OutsideSetFolder(after, SetFolderPath(disk)),
              OutsideSetFolder(before, SetFolderPath(disk)));
    std::vector<std::string> inSetFolder;
    for (const auto& [path, description] : after) {
      if (path != SetFolderPath(disk) &&
          OutsideSetFolder({{path, description}}, SetFolderPath(disk)).empty())
        inSetFolder.push_back(path);
    }
    const std::string sep = disk.Mtools.empty() ? "/" : "\\";
    const std::string set = SetFolderPath(disk) + sep;
    EXPECT_EQ(inSetFolder, (std::vector<std::string>{set + "BACKUP.001", set + "CONTROL.001",
                                                     set + "KEPT", set + "KEPT" + sep + "X.TXT"}));

    // RESTORE from the drive, onto an empty volume.
    const std::string target = Scratch + "/restored.img";
    fs::remove(target);
    ASSERT_EQ(RunCommand("mkfs.fat -C -F 16 -n RESTORED '" + target + "' 16384"), 0);
    ResetDrives();
    EnableDriveWriting();
    MapDrive('C', target);
    MapDrive(disk.Letter, disk.Path, disk.Partition);
    SelectDrive('C');
    const DosRun restore = RunDosLine("RESTORE " + drive + " C:\\*.* /S", "");
    EXPECT_EQ(restore.ExitCode, 0) << restore.Output;
    EXPECT_EQ(restore.Output.find("Insert"), std::string::npos) << restore.Output;
    ResetDrives();
    const std::map<std::string, MtoolsItem> restored = MtoolsTree(target);
    for (const auto& [path, item] : sourceTree) {
      if (item.Directory || IsSystemFileOfTheRoot(path))
        continue;
      ASSERT_EQ(restored.count(path), 1u) << path;
      EXPECT_TRUE(restored.at(path).Bytes == item.Bytes) << path;
      EXPECT_EQ(restored.at(path).Entry.Date, item.Entry.Date) << path;
    }
    EXPECT_EQ(Look(disk), after) << "RESTORE wrote to its source";
  }
}

// /A adds to the set in \BACKUP without a prompt (a fixed disk has no
// diskette to insert); a \BACKUP that is missing is made; a file in its
// place refuses the backup and is left as it was.
TEST_F(BackupFixedDisk, AddOnAndAMissingOrBlockedDirectory) {
  const std::string folder = Scratch + "/folder";
  PutHostFile(folder + "/ROOT.TXT", "root file");
  const FixedDisk disk{"a folder drive", 'B', folder, 0, ""};
  Map(disk);
  const DosRun first = RunDosLine("BACKUP C:\\DOCS\\*.* B:", "x");
  EXPECT_EQ(first.ExitCode, 0) << first.Output;
  const DosRun added = RunDosLine("BACKUP C:\\UTIL\\*.* B: /A", "");
  EXPECT_EQ(added.ExitCode, 0) << added.Output;
  EXPECT_EQ(added.Output.find("Insert"), std::string::npos) << added.Output;
  ResetDrives();
  const SetDisketteImage set{folder, 1, ParseControl(FileBytes(folder + "/BACKUP/CONTROL.001")),
                             FileBytes(folder + "/BACKUP/BACKUP.001")};
  ASSERT_TRUE(set.Control.Read) << set.Control.Problem;
  EXPECT_EQ(set.Control.LastMark, 0xFFu);
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : WholeFilesOfSet({set}))
    paths.push_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{"DOCS\\E.DOC", "UTIL\\B.TXT", "UTIL\\COMMAND.COM"}));
  EXPECT_EQ(FileBytes(folder + "/ROOT.TXT"), "root file");

  // A file called BACKUP where the directory goes.
  fs::remove_all(folder + "/BACKUP");
  PutHostFile(folder + "/BACKUP", "not a directory");
  const std::string source = FileBytes(Source);
  Map(disk);
  const DosRun blocked = RunDosLine("BACKUP C:\\DOCS\\*.* B:", "x");
  EXPECT_EQ(blocked.ExitCode, 4) << blocked.Output;
  EXPECT_NE(blocked.Output.find("B:\\BACKUP is a file"), std::string::npos) << blocked.Output;
  ResetDrives();
  EXPECT_EQ(FileBytes(folder + "/BACKUP"), "not a directory");
  EXPECT_TRUE(FileBytes(Source) == source) << "an archive bit was cleared";
}

// A set an earlier BACKUP wrote in the root of a folder drive is still read
// there when \BACKUP holds none.
TEST_F(BackupFixedDisk, SetInTheRootOfAFixedDiskIsStillRead) {
  const std::string folder = Scratch + "/folder";
  fs::create_directories(folder);
  const std::string diskette = Scratch + "/set.img";
  ASSERT_EQ(RunCommand("mkfs.fat -C -n SET '" + diskette + "' 1440"), 0);
  ResetDrives();
  EnableDriveWriting();
  MapDrive('C', Source);
  MapDrive('A', diskette);
  SelectDrive('C');
  ASSERT_EQ(RunDosLine("BACKUP C:\\DOCS\\*.* A:", "x").ExitCode, 0);
  ResetDrives();
  for (const char* name : {"CONTROL.001", "BACKUP.001"})
    PutHostFile(folder + "/" + name, DisketteFile(diskette, name));
  const std::string target = Scratch + "/restored.img";
  ASSERT_EQ(RunCommand("mkfs.fat -C -F 16 -n RESTORED '" + target + "' 16384"), 0);
  EnableDriveWriting();
  MapDrive('C', target);
  MapDrive('B', folder);
  SelectDrive('C');
  const DosRun restore = RunDosLine("RESTORE B: C:\\*.* /S", "");
  EXPECT_EQ(restore.ExitCode, 0) << restore.Output;
  ResetDrives();
  EXPECT_EQ(MtoolsTree(target).at("\\DOCS\\E.DOC").Bytes, "a document of twenty");
}

}  // namespace
