// Long names through a backup set: a FAT32 image whose long names mtools
// wrote, and a folder with long host names, each backed up by our BACKUP
// and restored onto an empty volume and an empty folder, come back with
// every long name and byte (mtools reads the volume, fsck.fat finds
// nothing); the set still reads as a DOS set to the independent readers,
// LONGNAME.nnn hidden beside it; a set without it restores by 8.3 names;
// the set's long name decides which target file is replaced, never the
// file that holds its 8.3 name now; a damaged LONGNAME.nnn is said and
// passed over; /A keeps the names already there.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "tests/dos/sets/backup_checks.h"
#include "tests/support/dos_runs.h"
#include "tests/support/fat_test_images.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/folder_test_support.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string Keys(64, ' ');

// Host files under folder by their path from it, with their bytes.
std::map<std::string, std::string> HostTree(const std::string& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string path = fs::relative(entry.path(), folder).string();
    tree[path] = entry.is_directory() ? "<DIR>" : FileBytes(entry.path().string());
  }
  return tree;
}

// The tree a volume holds as the host folder it would be: each name its
// long name, or its 8.3 name as mtools shows it.
std::map<std::string, std::string> VolumeAsHostTree(const std::string& image) {
  std::map<std::string, std::string> tree;
  std::map<std::string, std::string> hostOf{{"", ""}};
  for (const auto& [path, item] : MtoolsTree(image)) {
    const std::string parent = path.substr(0, path.rfind('\\'));
    const std::string name =
        item.Entry.LongName.empty() ? item.Entry.ShortName : item.Entry.LongName;
    const std::string host = hostOf.at(parent).empty() ? name : hostOf.at(parent) + "/" + name;
    hostOf[path] = host;
    tree[host] = item.Directory ? "<DIR>" : item.Bytes;
  }
  return tree;
}

class LongNamesThroughASet : public ::testing::Test {
 protected:
  void SetUp() override {
    Scratch = ScratchFolder();
    Box = Scratch + "/box";
  }

  DosRun BackUp(const std::string& source, const std::string& line = "BACKUP C:\\*.* A: /S") {
    ResetEverything();
    EnableDriveWriting();
    MapDrive('C', source);
    MapDisketteBox('A', Box);
    SelectDrive('C');
    const DosRun run = RunDosLine(line, Keys);
    ResetEverything();
    return run;
  }
  DosRun Restore(const std::string& target) {
    ResetEverything();
    EnableDriveWriting();
    MapDrive('D', target);
    MapDisketteBox('A', Box);
    SelectDrive('D');
    const DosRun run = RunDosLine("RESTORE A: D:\\*.* /S", Keys);
    ResetEverything();
    return run;
  }
  std::string EmptyVolume(const std::string& name) {
    const std::string image = Scratch + "/" + name;
    EXPECT_EQ(RunCommand("mkfs.fat -C -F 32 -s 1 -n RESTORED '" + image + "' 34816"), 0);
    return image;
  }
  std::string EmptyFolder(const std::string& name) {
    const std::string folder = Scratch + "/" + name;
    fs::create_directories(folder);
    return folder;
  }
  std::string Scratch;
  std::string Box;
};

// A FAT32 source as mtools writes one: long names in pieces, one of five
// pieces, case flags, two long names of one basis, a name of 8.3 alone.
std::string MtoolsSource(const std::string& scratch) {
  const std::string tree = scratch + "/tree";
  PutHostFile(tree + "/Annual Reports/Quarter One/Budget Summary 2026.txt", "budget\n");
  PutHostFile(tree + "/Annual Reports/annual report 2026.txt", "this year\n");
  PutHostFile(tree + "/Annual Reports/Annual Report 2025.txt", "last year\n");
  PutHostFile(tree + "/readme.txt", "read me\n");
  PutHostFile(tree + "/Mixed Case Name.Document", std::string(700, 'm'));
  PutHostFile(tree + "/a name long enough to take five pieces of thirteen characters.text",
              "long\n");
  PutHostFile(tree + "/PLAIN.TXT", "plain\n");
  const std::string image = scratch + "/source.img";
  EXPECT_EQ(RunCommand("mkfs.fat -C -F 32 -s 1 -n SOURCE '" + image + "' 34816"), 0);
  EXPECT_EQ(RunCommand("cd '" + tree + "' && mcopy -s -i '" + image + "' * ::/"), 0);
  return image;
}

TEST_F(LongNamesThroughASet, AFat32VolumeBackAsItWasOntoAVolumeAndAFolder) {
  const std::string source = MtoolsSource(Scratch);
  const std::map<std::string, MtoolsItem> before = MtoolsTree(source);
  ASSERT_EQ(before.at("\\ANNUAL~1\\ANNUAL~2.TXT").Entry.LongName, "annual report 2026.txt");
  const DosRun backup = BackUp(source);
  ASSERT_EQ(backup.ExitCode, 0) << backup.Output;

  // The set to readers that know only the DOS format: CONTROL.001 and
  // BACKUP.001 hold every file by its 8.3 path, byte for byte; beside them
  // LONGNAME.001, hidden, read-only and archive as the set's files are.
  const std::vector<SetDisketteImage> diskettes = SetDiskettesOf(Box);
  ASSERT_EQ(diskettes.size(), 1u);
  EXPECT_TRUE(diskettes[0].Control.Read) << diskettes[0].Control.Problem;
  const std::map<std::string, std::string> inSet = FilesOfSet(diskettes);
  std::size_t files = 0;
  for (const auto& [path, item] : before) {
    if (item.Directory)
      continue;
    ++files;
    std::string upper = path.substr(1);
    for (char& c : upper)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(inSet.count(upper), 1u) << upper;
    EXPECT_TRUE(inSet.at(upper) == item.Bytes) << upper;
  }
  EXPECT_EQ(inSet.size(), files);
  EXPECT_EQ(DisketteAttributes(diskettes[0].Image, "LONGNAME.001"), 0x23u);
  EXPECT_EQ(DisketteFile(diskettes[0].Image, "LONGNAME.001"),
            "STASHFIX LONGNAME 1\r\n"
            "ANAMEL~1.TEX\ta%20name%20long%20enough%20to%20take%20five%20pieces%20of%20thirteen%20"
            "characters.text\r\n"
            "ANNUAL~1\tAnnual%20Reports\r\n"
            "ANNUAL~1\\ANNUAL~1.TXT\tAnnual%20Report%202025.txt\r\n"
            "ANNUAL~1\\ANNUAL~2.TXT\tannual%20report%202026.txt\r\n"
            "ANNUAL~1\\QUARTE~1\tQuarter%20One\r\n"
            "ANNUAL~1\\QUARTE~1\\BUDGET~1.TXT\tBudget%20Summary%202026.txt\r\n"
            "MIXEDC~1.DOC\tMixed%20Case%20Name.Document\r\n"
            "README.TXT\treadme.txt\r\n");

  const std::string volume = EmptyVolume("restored.img");
  const DosRun onVolume = Restore(volume);
  EXPECT_EQ(onVolume.ExitCode, 0) << onVolume.Output;
  const FsckReport fsck = RunFsck(volume);
  EXPECT_EQ(fsck.Status, 0) << fsck.Output;
  EXPECT_TRUE(fsck.Findings.empty()) << fsck.Output;
  const std::map<std::string, MtoolsItem> after = MtoolsTree(volume);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [path, item] : before) {
    SCOPED_TRACE(path);
    ASSERT_EQ(after.count(path), 1u);
    EXPECT_EQ(after.at(path).Entry.LongName, item.Entry.LongName);
    EXPECT_EQ(after.at(path).Directory, item.Directory);
    EXPECT_TRUE(after.at(path).Bytes == item.Bytes);
  }

  const std::string folder = EmptyFolder("restored");
  const DosRun onFolder = Restore(folder);
  EXPECT_EQ(onFolder.ExitCode, 0) << onFolder.Output;
  EXPECT_EQ(HostTree(folder), VolumeAsHostTree(source));
}

// A folder's host names, as bytes: back byte for byte in an empty folder;
// on a FAT volume as VFAT names, but for a name that is no UTF-8, which
// keeps its 8.3 name (and says so).
TEST_F(LongNamesThroughASet, AFolderBackAsItWasOntoAFolderAndAVolume) {
  const std::string source = Scratch + "/source";
  const std::map<std::string, std::string> files = {
      {"Photos 2026/Summer Trip/beach day.jpg", "beach"},
      {"Photos 2026/IMG_0001.JPG", "img"},
      {"notes.txt", "notes"},
      {"\xE6\x97\xA5\xE6\x9C\xAC notes.txt", "nihon"},
      {"raw \xFF byte.bin", "raw"},
      {"a very long name that takes many pieces on a FAT volume to hold it all.text", "long"},
      {"PLAIN.TXT", "plain"},
  };
  for (const auto& [path, bytes] : files)
    PutHostFile(source + "/" + path, bytes);
  const std::map<std::string, std::string> before = HostTree(source);
  const DosRun backup = BackUp(source);
  ASSERT_EQ(backup.ExitCode, 0) << backup.Output;

  const std::string folder = EmptyFolder("restored");
  const DosRun onFolder = Restore(folder);
  EXPECT_EQ(onFolder.ExitCode, 0) << onFolder.Output;
  EXPECT_EQ(HostTree(folder), before);

  const std::string volume = EmptyVolume("restored.img");
  const DosRun onVolume = Restore(volume);
  EXPECT_EQ(onVolume.ExitCode, 0) << onVolume.Output;
  EXPECT_NE(onVolume.Output.find("*** File \\RAW_BY~1.BIN keeps its DOS name: drive D: cannot "
                                 "hold its long name ***"),
            std::string::npos)
      << onVolume.Output;
  const FsckReport fsck = RunFsck(volume);
  EXPECT_EQ(fsck.Status, 0) << fsck.Output;
  EXPECT_TRUE(fsck.Findings.empty()) << fsck.Output;
  std::map<std::string, std::string> expected = before;
  expected.erase("raw \xFF byte.bin");
  expected["RAW_BY~1.BIN"] = "raw";
  EXPECT_EQ(VolumeAsHostTree(volume), expected);
}

// A set without LONGNAME.nnn (DOS's own, or ours with the file taken
// away) restores by its 8.3 names as ever; a damaged one is said, and
// passed over the same way.
TEST_F(LongNamesThroughASet, WithoutTheFileOrWithADamagedOneByEightThreeNames) {
  const std::string source = Scratch + "/source";
  PutHostFile(source + "/Long Folder/long file.txt", "long");
  PutHostFile(source + "/notes.txt", "notes");
  ASSERT_EQ(BackUp(source).ExitCode, 0);
  const std::string image = Box + "/DISK0001.IMG";
  const std::string saved = FileBytes(image);
  ASSERT_EQ(RunCommand("mattrib -i '" + image + "' -r -h ::/LONGNAME.001 && mdel -i '" + image +
                       "' ::/LONGNAME.001"),
            0);
  const std::string plain = EmptyFolder("plain");
  const DosRun run = Restore(plain);
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(HostTree(plain),
            (std::map<std::string, std::string>{
                {"LONGFO~1", "<DIR>"}, {"LONGFO~1/LONGFI~1.TXT", "long"}, {"NOTES.TXT", "notes"}}));

  std::ofstream(image, std::ios::binary) << saved;
  ASSERT_EQ(RunCommand("printf 'STASHFIX LONGNAME 1\\r\\nnot a line\\r\\n' > " + Scratch +
                       "/bad && mattrib -i '" + image + "' -r ::/LONGNAME.001 && mcopy -o -i '" +
                       image + "' " + Scratch + "/bad ::/LONGNAME.001"),
            0);
  const std::string damaged = EmptyFolder("damaged");
  const DosRun told = Restore(damaged);
  EXPECT_EQ(told.ExitCode, 0) << told.Output;
  EXPECT_NE(told.Output.find("The long names of backup diskette 01 cannot be read (LONGNAME.001: "
                             "line 2 has no tab): its files are restored under their DOS names"),
            std::string::npos)
      << told.Output;
  EXPECT_EQ(HostTree(damaged), HostTree(plain));
}

// The name in the set decides: on a folder whose 8.3 alias of the set's
// file is now another host file's, and on a volume where another long
// name holds it, that file is left as it is and the set's file is found,
// or made, by its own long name.
TEST_F(LongNamesThroughASet, TheLongNameDecidesNotTheAliasOfToday) {
  const std::string source = Scratch + "/source";
  PutHostFile(source + "/Report for March.txt", "march, backed up");
  PutHostFile(source + "/Report for April.txt", "april, backed up");
  ASSERT_EQ(BackUp(source).ExitCode, 0);
  // REPORT~1.TXT was "Report for April.txt" (the first in byte order).
  const std::string folder = EmptyFolder("target");
  PutHostFile(folder + "/Report for Autumn.txt", "autumn, not in the set");
  PutHostFile(folder + "/Report for March.txt", "march, changed since");
  const DosRun run = Restore(folder);
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(run.Output.find("WARNING!"), std::string::npos)
      << "a file found by its long name is the one backed up: nothing to ask";
  EXPECT_EQ(HostTree(folder),
            (std::map<std::string, std::string>{{"Report for April.txt", "april, backed up"},
                                                {"Report for Autumn.txt", "autumn, not in the set"},
                                                {"Report for March.txt", "march, backed up"}}));

  const std::string volume = EmptyVolume("target.img");
  ASSERT_EQ(RunCommand("echo autumn > " + Scratch + "/autumn && mcopy -i '" + volume + "' " +
                       Scratch + "/autumn '::/Report for Autumn.txt'"),
            0);
  ASSERT_EQ(MtoolsTree(volume).at("\\REPORT~1.TXT").Entry.LongName, "Report for Autumn.txt");
  EXPECT_EQ(Restore(volume).ExitCode, 0);
  const std::map<std::string, std::string> restored = VolumeAsHostTree(volume);
  EXPECT_EQ(restored,
            (std::map<std::string, std::string>{{"Report for April.txt", "april, backed up"},
                                                {"Report for Autumn.txt", "autumn\n"},
                                                {"Report for March.txt", "march, backed up"}}));
  EXPECT_TRUE(RunFsck(volume).Findings.empty());
}

// /A on a diskette whose LONGNAME.001 holds names: they stay, and the new
// files' names join them.
TEST_F(LongNamesThroughASet, AddingToASetKeepsItsNames) {
  const std::string source = Scratch + "/source";
  PutHostFile(source + "/first file.txt", "first");
  ASSERT_EQ(BackUp(source).ExitCode, 0);
  PutHostFile(source + "/second file.txt", "second");
  const DosRun added = BackUp(source, "BACKUP C:\\*.* A: /S /M /A");
  ASSERT_EQ(added.ExitCode, 0) << added.Output;
  EXPECT_EQ(DisketteFile(Box + "/DISK0001.IMG", "LONGNAME.001"),
            "STASHFIX LONGNAME 1\r\n"
            "FIRSTF~1.TXT\tfirst%20file.txt\r\n"
            "SECOND~1.TXT\tsecond%20file.txt\r\n");
  EXPECT_EQ(DisketteAttributes(Box + "/DISK0001.IMG", "LONGNAME.001"), 0x23u);
  const std::string folder = EmptyFolder("restored");
  EXPECT_EQ(Restore(folder).ExitCode, 0);
  EXPECT_EQ(HostTree(folder), (std::map<std::string, std::string>{{"first file.txt", "first"},
                                                                  {"second file.txt", "second"}}));
}

}  // namespace
