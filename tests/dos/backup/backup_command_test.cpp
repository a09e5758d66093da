// BACKUP over images made by mkfs.fat and mtools, its set read back by
// mcopy and taken apart at the offsets of the format's layout tables: the
// header, the directory blocks with their counts and links, the file
// records with their flags, parts, offsets, sizes, attributes, dates and
// times; files across two and three diskettes; /A adding to a set written
// before; the prompts and messages; the exit codes; the box's images; and a
// source image that changes in nothing but the archive bits of what was
// backed up.
#include "dos/backup/backup_command.h"
#include "dos/sets/backup_set.h"
#include "dos/sets/backup_sets_in_box.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "tests/dos/sets/backup_checks.h"
#include "tests/support/dos_runs.h"
#include "tests/support/fat_test_images.h"
#include "tests/support/fat_write_pattern.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

unsigned DosDate(int year, int month, int day) {
  return static_cast<unsigned>((year - 1980) << 9 | month << 5 | day);
}
unsigned DosTime(int hours, int minutes, int seconds) {
  return static_cast<unsigned>(hours << 11 | minutes << 5 | seconds / 2);
}

std::string CountingBytes(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<char>(i % 256);
  return bytes;
}

// The files of the fixture backup_tree (tests/fixtures/make_backup_tree.sh)
// in the order BACKUP /S finds them, the root's system files left out.
struct TreeFile {
  std::string Directory;
  std::string Name;
  std::string Bytes;
  unsigned Attributes;
  unsigned Date;
  unsigned Time;
  std::string Path() const { return Directory.empty() ? Name : Directory + "\\" + Name; }
};
const std::vector<TreeFile>& TreeFiles() {
  static const std::vector<TreeFile> files{
      {"", "A.TXT", "alpha\r\n", 0x20, DosDate(1993, 5, 10), DosTime(8, 30, 0)},
      {"", "EMPTY.DAT", "", 0x20, DosDate(1993, 5, 10), DosTime(12, 0, 0)},
      {"", "HIDDEN.SYS", "hidden", 0x26, DosDate(1993, 5, 11), DosTime(9, 0, 0)},
      {"", "RO.TXT", "read only!", 0x21, DosDate(1993, 5, 12), DosTime(10, 15, 30)},
      {"", "OLD.TXT", "backed up ok", 0x00, DosDate(1991, 1, 2), DosTime(3, 4, 6)},
      {"UTIL", "B.TXT", "utility file b.", 0x20, DosDate(1993, 6, 1), DosTime(14, 0, 0)},
      {"UTIL", "COMMAND.COM", "not root!", 0x20, DosDate(1993, 6, 1), DosTime(14, 0, 2)},
      {"UTIL\\NEW", "C.TXT", "new file", 0x20, DosDate(1993, 6, 2), DosTime(23, 59, 58)},
      {"UTIL\\NEW", "D.BIN", CountingBytes(5000), 0x20, DosDate(1993, 6, 3), DosTime(0, 0, 0)},
      {"DOCS", "E.DOC", "a document of twenty", 0x20, DosDate(1992, 12, 31), DosTime(18, 45, 0)},
  };
  return files;
}

std::vector<std::string> PathsOf(const std::vector<SetDisketteImage>& diskettes) {
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : FilesOfSet(diskettes))
    paths.push_back(path);
  return paths;
}

class BackupCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    EnableDriveWriting();
    SetDateAndTime(8, 9, 1994, TimeOfDay{14, 30, 5, 0});
    Scratch = ScratchFolder();
    Source = Scratch + "/source.img";
    std::filesystem::copy_file(FixtureImage("backup_tree"), Source);
    Box = Scratch + "/box";
  }

  void MapSourceAndBox() {
    MapDrive('C', Source);
    MapDisketteBox('A', Box);
    SelectDrive('C');
  }
  std::string Image(int number) const {
    char name[32];
    std::snprintf(name, sizeof name, "/DISK%04d.IMG", number);
    return Box + name;
  }
  // Runs mtools on the source image while no drive holds it.
  void ChangeSource(const std::string& command) {
    ResetDrives();
    EnableDriveWriting();
    ASSERT_EQ(RunCommand(command), 0) << command;
    MapSourceAndBox();
  }
  // A source of big files made by mkfs.fat and mcopy: name to bytes, in a
  // directory of their own.
  void MakeBigSource(const std::vector<std::pair<std::string, std::string>>& files) {
    std::remove(Source.c_str());
    ASSERT_EQ(RunCommand("mkfs.fat -C -F 16 -n BIG '" + Source + "' 16384"), 0);
    ASSERT_EQ(RunCommand("mmd -i '" + Source + "' ::/BIG"), 0);
    for (const auto& [name, bytes] : files) {
      const std::string host = Scratch + "/" + name;
      std::ofstream(host, std::ios::binary) << bytes;
      ASSERT_EQ(RunCommand("mcopy -i '" + Source + "' '" + host + "' ::/BIG/" + name), 0);
    }
  }

  std::string Scratch;
  std::string Source;
  std::string Box;
};

// A box is its own changer: it names the image it takes and goes on, and a
// blank image has nothing to be erased.
constexpr const char* MasterPrompt = "\nInsert backup diskette 01 in drive A: (DISK0001.IMG)\n";
// With stashfix-dos --prompt the same waits for a key.
constexpr const char* KeyedMasterPrompt =
    "\nInsert backup diskette 01 in drive A: (DISK0001.IMG)\n"
    "Strike any key when ready\n";
constexpr const char* FirstBanner =
    "\n*** Backing up files to drive A: ***\n"
    "Diskette Number: 01\n"
    "\n";

TEST_F(BackupCommand, SmallTreeSetAsTheTablesLayItOut) {
  const std::string before = FileBytes(Source);
  MapSourceAndBox();
  const DosRun run = RunDosLine("BACKUP C:\\*.* A: /S", "x");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  std::string shown;
  for (const TreeFile& file : TreeFiles())
    shown += "\\" + file.Path() + "\n";
  EXPECT_EQ(run.Output, std::string(MasterPrompt) + FirstBanner + shown);
  EXPECT_EQ(DisketteCount('A'), 1);
  ResetDrives();

  const std::string image = Image(1);
  const std::string control = DisketteFile(image, "CONTROL.001");
  // Header, then the blocks of \, \UTIL, \UTIL\NEW and \DOCS, each with its
  // records: 139 + 4 * 70 + 10 * 34 bytes.
  ASSERT_EQ(control.size(), 139u + 4 * 70 + 10 * 34);
  const ControlFile read = ParseControl(control);
  ASSERT_TRUE(read.Read) << read.Problem;
  EXPECT_EQ(read.HeaderLength, 0x8Bu);
  EXPECT_EQ(read.Signature, "BACKUP  ");
  EXPECT_EQ(read.Sequence, 1u);
  EXPECT_TRUE(read.ReservedZero);
  EXPECT_EQ(read.LastMark, 0xFFu);
  struct ExpectedBlock {
    std::size_t At;
    std::string Path;
    unsigned Count;
    unsigned Next;
  };
  const ExpectedBlock blocks[] = {
      {0x8B, "", 5, 0x8B + 70 + 5 * 34},
      {0x8B + 70 + 5 * 34, "UTIL", 2, 0x8B + 2 * 70 + 7 * 34},
      {0x8B + 2 * 70 + 7 * 34, "UTIL\\NEW", 2, 0x8B + 3 * 70 + 9 * 34},
      {0x8B + 3 * 70 + 9 * 34, "DOCS", 1, 0xFFFFFFFF},
  };
  ASSERT_EQ(read.Blocks.size(), std::size(blocks));
  std::string data;
  std::size_t file = 0;
  for (std::size_t b = 0; b < std::size(blocks); ++b) {
    const ControlBlock& block = read.Blocks[b];
    SCOPED_TRACE("block of '" + blocks[b].Path + "'");
    EXPECT_EQ(block.At, blocks[b].At);
    EXPECT_EQ(block.Length, 0x46u);
    EXPECT_EQ(block.Path, blocks[b].Path);
    EXPECT_TRUE(control.substr(block.At + 1 + block.Path.size(), 63 - block.Path.size()) ==
                std::string(63 - block.Path.size(), '\0'))
        << "the path is NUL-padded";
    EXPECT_EQ(block.FileCount, blocks[b].Count);
    EXPECT_EQ(block.Next, blocks[b].Next);
    for (std::size_t r = 0; r < block.Records.size(); ++r, ++file) {
      const ControlRecord& record = block.Records[r];
      ASSERT_LT(file, TreeFiles().size());
      const TreeFile& expected = TreeFiles()[file];
      SCOPED_TRACE(expected.Path());
      EXPECT_EQ(block.Path, expected.Directory);
      EXPECT_EQ(record.At, block.At + 70 + r * 34);
      EXPECT_EQ(record.Length, 0x22u);
      EXPECT_EQ(record.Name, expected.Name);
      EXPECT_TRUE(control.substr(record.At + 1 + record.Name.size(), 12 - record.Name.size()) ==
                  std::string(12 - record.Name.size(), '\0'));
      EXPECT_EQ(record.Flags, 0x03u);
      EXPECT_EQ(record.FileSize, expected.Bytes.size());
      EXPECT_EQ(record.Part, 1u);
      EXPECT_EQ(record.Offset, data.size());
      EXPECT_EQ(record.PartLength, expected.Bytes.size());
      EXPECT_EQ(record.Attributes, expected.Attributes);
      EXPECT_EQ(record.Time, expected.Time);
      EXPECT_EQ(record.Date, expected.Date);
      data += expected.Bytes;
    }
  }
  EXPECT_EQ(file, TreeFiles().size());
  // The system files of the root are not in the set; UTIL\COMMAND.COM is.
  for (const ControlBlock& block : read.Blocks) {
    for (const ControlRecord& record : block.Records) {
      for (const char* system : {"IO.SYS", "MSDOS.SYS", "IBMBIO.COM", "IBMDOS.COM"})
        EXPECT_NE(record.Name, system);
      EXPECT_FALSE(block.Path.empty() && record.Name == "COMMAND.COM");
    }
  }
  EXPECT_TRUE(DisketteFile(image, "BACKUP.001") == data);
  EXPECT_EQ(MtoolsLabel(image), "BACKUP  001");
  EXPECT_EQ(DisketteAttributes(image, "BACKUP.001"), 0x21u);
  EXPECT_EQ(DisketteAttributes(image, "CONTROL.001"), 0x21u);
  const FsckReport diskette = RunFsck(image);
  EXPECT_TRUE(diskette.Status == 0 && diskette.Findings.empty()) << diskette.Output;

  // The source changed only where the archive bits of the files backed up
  // were cleared; OLD.TXT had none, and the system files were not touched.
  std::vector<std::string> cleared;
  for (const TreeFile& expected : TreeFiles()) {
    if ((expected.Attributes & 0x20) != 0)
      cleared.push_back(expected.Path());
  }
  const std::string after = FileBytes(Source);
  EXPECT_TRUE(OnlyArchiveBitsCleared(Source, before, after, cleared));
  const FsckReport sourceCheck = RunFsck(Source);
  EXPECT_TRUE(sourceCheck.Status == 0 && sourceCheck.Findings.empty()) << sourceCheck.Output;
}

// The forms of the source: a path with a pattern, the root, a drive's
// current directory, a relative path, one file.
TEST_F(BackupCommand, SourceFormsNameTheirFiles) {
  MapSourceAndBox();
  const struct {
    std::string CurrentDirectory;
    std::string Source;
    std::vector<std::string> Files;
  } cases[] = {
      {"C:\\", "C:\\UTIL\\NEW\\*.*", {"UTIL\\NEW\\C.TXT", "UTIL\\NEW\\D.BIN"}},
      {"C:\\UTIL", "C:\\*.*", {"A.TXT", "EMPTY.DAT", "HIDDEN.SYS", "OLD.TXT", "RO.TXT"}},
      {"C:\\UTIL", "C:\\", {"A.TXT", "EMPTY.DAT", "HIDDEN.SYS", "OLD.TXT", "RO.TXT"}},
      {"C:\\UTIL", "C:", {"UTIL\\B.TXT", "UTIL\\COMMAND.COM"}},
      {"C:\\UTIL", "NEW", {"UTIL\\NEW\\C.TXT", "UTIL\\NEW\\D.BIN"}},
      {"C:\\UTIL", "..\\DOCS\\*.*", {"DOCS\\E.DOC"}},
      {"C:\\", "c:\\util", {"UTIL\\B.TXT", "UTIL\\COMMAND.COM"}},
      {"C:\\", "C:\\UTIL\\NEW\\D.BIN", {"UTIL\\NEW\\D.BIN"}},
      {"C:\\", "C:\\UTIL\\*.TXT /S", {"UTIL\\B.TXT", "UTIL\\NEW\\C.TXT"}},
      {"C:\\UTIL\\NEW", "\\DOCS\\", {"DOCS\\E.DOC"}},
  };
  int images = 0;
  for (const auto& form : cases) {
    SCOPED_TRACE(form.Source + " from " + form.CurrentDirectory);
    ChangeDirectory(form.CurrentDirectory);
    const DosRun run = RunDosLine("BACKUP " + form.Source + " A:", "x");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    ASSERT_EQ(DisketteCount('A'), ++images) << "a new backup takes a new diskette";
    const std::string image = Image(images);
    SetDisketteImage diskette{image, 1, ParseControl(DisketteFile(image, "CONTROL.001")),
                              DisketteFile(image, "BACKUP.001")};
    ASSERT_TRUE(diskette.Control.Read) << diskette.Control.Problem;
    EXPECT_EQ(PathsOf({diskette}), form.Files);
  }
}

TEST_F(BackupCommand, CommandLinesThatAreRefused) {
  const std::string before = FileBytes(Source);
  MapSourceAndBox();
  const struct {
    std::string Line;
    std::string Message;
  } cases[] = {
      {"BACKUP", "No source drive specified"},
      {"BACKUP C:\\*.*", "No target drive specified"},
      {"BACKUP C:\\*.* A: B:", "Too many parameters"},
      {"BACKUP C:\\*.* A: /S /X", "Invalid switch - /X"},
      {"BACKUP Q:\\*.* A:", "Invalid drive specified"},
      {"BACKUP C:\\*.* Q:", "Invalid drive specified"},
      {"BACKUP C:\\*.* C:", "Source and target drives are the same"},
      {"BACKUP A:\\*.* A:", "Source and target drives are the same"},
      {"BACKUP C:\\*.* A:\\SETS", "Invalid parameter - A:\\SETS"},
      {"BACKUP C:\\NOWHERE\\*.* A:", "Invalid path"},
      {"BACKUP C:\\A.TXT\\*.* A:", "Invalid path"},
      {"BACKUP C:\\..\\*.* A:", "Invalid path"},
      {"BACKUP C:\\*.* A: /D:13-01-1993", "Invalid date"},
      {"BACKUP C:\\*.* A: /D:02-30-1993", "Invalid date"},
      {"BACKUP C:\\*.* A: /D:1-1-1979", "Invalid date"},
      {"BACKUP C:\\*.* A: /T:25:00", "Invalid time"},
      {"BACKUP C:\\*.* A: /T:12", "Invalid time"},
      {"BACKUP C:\\*.* A: /F:999", "Invalid parameter - /F:999"},
      {"BACKUP C:\\*.* A: /L:A:\\BACKUP.LOG", "The log file cannot be on the target drive"},
      {"BACKUP C:\\*.* A: /L:C:\\NOWHERE\\BACKUP.LOG",
       "Invalid log file - C:\\NOWHERE\\BACKUP.LOG"},
  };
  for (const auto& refused : cases) {
    const DosRun run = RunDosLine(refused.Line, "x");
    EXPECT_EQ(run.ExitCode, 4) << refused.Line;
    EXPECT_EQ(run.Output, refused.Message + "\n") << refused.Line;
  }
  EXPECT_EQ(DisketteCount('A'), 0);
  ResetDrives();
  EXPECT_TRUE(FileBytes(Source) == before);
}

TEST_F(BackupCommand, NothingFlaggedWithMAsksForNoDiskette) {
  ASSERT_EQ(RunCommand("mattrib -/ -i '" + Source + "' -a ::/"), 0);
  const std::string before = FileBytes(Source);
  MapSourceAndBox();
  const DosRun run = RunDosLine("BACKUP C:\\*.* A: /S /M", "x");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Output, "\nWarning! No files were found to back up\n");
  EXPECT_EQ(DisketteCount('A'), 0);
  EXPECT_EQ(DisketteInDrive('A'), 0);
  // Nothing found without /M either, in a directory with nothing that matches.
  const DosRun none = RunDosLine("BACKUP C:\\UTIL\\*.XYZ A: /S", "x");
  EXPECT_EQ(none.ExitCode, 1);
  EXPECT_EQ(none.Output, "\nWarning! No files were found to back up\n");
  ResetDrives();
  EXPECT_TRUE(FileBytes(Source) == before);
  EXPECT_TRUE(std::filesystem::is_empty(Box));
}

// /M, /D and /T choose the files; a time alone counts from today.
TEST_F(BackupCommand, SwitchesChooseTheFiles) {
  MapSourceAndBox();
  const struct {
    std::string Switches;
    std::vector<std::string> Files;
  } cases[] = {
      {"/M",
       {"A.TXT", "DOCS\\E.DOC", "EMPTY.DAT", "HIDDEN.SYS", "RO.TXT", "UTIL\\B.TXT",
        "UTIL\\COMMAND.COM", "UTIL\\NEW\\C.TXT", "UTIL\\NEW\\D.BIN"}},
      {"/D:06-01-1993",
       {"UTIL\\B.TXT", "UTIL\\COMMAND.COM", "UTIL\\NEW\\C.TXT", "UTIL\\NEW\\D.BIN"}},
      {"/D:6-1-93 /T:14:00:02", {"UTIL\\COMMAND.COM", "UTIL\\NEW\\C.TXT", "UTIL\\NEW\\D.BIN"}},
      {"/D:05.12.1993 /T:10:15:30",
       {"RO.TXT", "UTIL\\B.TXT", "UTIL\\COMMAND.COM", "UTIL\\NEW\\C.TXT", "UTIL\\NEW\\D.BIN"}},
      {"/D:01-01-1992",
       {"A.TXT", "DOCS\\E.DOC", "EMPTY.DAT", "HIDDEN.SYS", "RO.TXT", "UTIL\\B.TXT",
        "UTIL\\COMMAND.COM", "UTIL\\NEW\\C.TXT", "UTIL\\NEW\\D.BIN"}},
      {"/D:06-04-1993", {}},
      {"/T:00:00", {}},  // today is 08-09-1994
  };
  int images = 0;
  for (const auto& choice : cases) {
    SCOPED_TRACE(choice.Switches);
    const DosRun run = RunDosLine("BACKUP C:\\*.* A: /S " + choice.Switches, "x");
    if (choice.Files.empty()) {
      EXPECT_EQ(run.ExitCode, 1) << run.Output;
      EXPECT_EQ(DisketteCount('A'), images);
      continue;
    }
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    ASSERT_EQ(DisketteCount('A'), ++images);
    const std::string image = Image(images);
    SetDisketteImage diskette{image, 1, ParseControl(DisketteFile(image, "CONTROL.001")),
                              DisketteFile(image, "BACKUP.001")};
    EXPECT_EQ(PathsOf({diskette}), choice.Files);
  }
}

// Two files of a directory, one across two diskettes and one across three:
// each part with its flags, number, offset and length; each diskette with
// its sequence number, its last mark, its label and a block of the same
// directory; the diskettes filled.
// Hundreds of small files in one commit: each file is kept open only until
// CheckFiles others are, so none fails for want of a handle; every one is
// whole in the set, logged, and loses its archive bit.
TEST_F(BackupCommand, HundredsOfSmallFilesInOneCommit) {
  const std::string host = Scratch + "/many";
  std::filesystem::create_directories(host);
  std::map<std::string, std::string> files;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "F" + std::to_string(i) + ".TXT";
    files[name] = PatternBytes(static_cast<std::size_t>(100 + i), i + 7);
    std::ofstream(host + "/" + name, std::ios::binary) << files[name];
  }
  std::remove(Source.c_str());
  ASSERT_EQ(RunCommand("mkfs.fat -C -F 16 -n MANY '" + Source + "' 16384"), 0);
  ASSERT_EQ(RunCommand("mcopy -s -i '" + Source + "' '" + host + "' ::/MANY"), 0);
  MapSourceAndBox();
  const DosRun run = RunDosLine("BACKUP C:\\MANY\\*.* A: /L:C:\\MANY.LOG", "x");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(run.Output.find("Not able"), std::string::npos) << run.Output;
  const std::string log = GetDosFile("C:\\MANY.LOG");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 301) << log;
  ResetDrives();
  const std::vector<SetDisketteImage> set = SetDiskettesOf(Box);
  ASSERT_EQ(set.size(), 1u);
  const std::map<std::string, std::string> whole = WholeFilesOfSet(set);
  for (const auto& [name, bytes] : files) {
    ASSERT_EQ(whole.count("MANY\\" + name), 1u) << name;
    EXPECT_TRUE(whole.at("MANY\\" + name) == bytes) << name;
  }
  const auto tree = MtoolsTree(Source);
  for (const auto& [name, bytes] : files) {
    ASSERT_EQ(tree.count("\\MANY\\" + name), 1u) << name;
    EXPECT_EQ(tree.at("\\MANY\\" + name).Entry.Attributes, 0x00) << name;
    EXPECT_TRUE(tree.at("\\MANY\\" + name).Bytes == bytes) << name;
  }
  const FsckReport check = RunFsck(Source);
  EXPECT_TRUE(check.Status == 0 && check.Findings.empty()) << check.Output;
}

TEST_F(BackupCommand, FilesAcrossTwoAndThreeDiskettes) {
  const std::string two = PatternBytes(2000000, 2);
  const std::string three = PatternBytes(3200000, 3);
  MakeBigSource({{"TWO.BIN", two}, {"THREE.BIN", three}});
  const std::string before = FileBytes(Source);
  MapSourceAndBox();
  const DosRun run = RunDosLine("BACKUP C:\\BIG\\*.* A: /L", "xxxx");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  for (int number = 2; number <= 4; ++number) {
    const std::string prompt = "Insert backup diskette 0" + std::to_string(number) +
                               " in drive A: (DISK000" + std::to_string(number) + ".IMG)";
    EXPECT_NE(run.Output.find(prompt), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("Diskette Number: 0" + std::to_string(number)), std::string::npos);
  }
  EXPECT_EQ(DisketteCount('A'), 4);
  const std::string log = GetDosFile("C:\\BACKUP.LOG");
  EXPECT_EQ(log, "08-09-1994  14:30:05\r\n001  \\BIG\\TWO.BIN\r\n002  \\BIG\\THREE.BIN\r\n");
  ResetDrives();

  const std::vector<SetDisketteImage> set = SetDiskettesOf(Box);
  ASSERT_EQ(set.size(), 4u);
  struct ExpectedPart {
    std::string Name;
    unsigned Flags;
    unsigned FileSize;
    unsigned Part;
  };
  const std::vector<std::vector<ExpectedPart>> parts{
      {{"TWO.BIN", 0x02, 2000000, 1}},
      {{"TWO.BIN", 0x03, 2000000, 2}, {"THREE.BIN", 0x02, 3200000, 1}},
      {{"THREE.BIN", 0x02, 3200000, 2}},
      {{"THREE.BIN", 0x03, 3200000, 3}},
  };
  for (std::size_t d = 0; d < set.size(); ++d) {
    const SetDisketteImage& diskette = set[d];
    SCOPED_TRACE(diskette.Image);
    ASSERT_TRUE(diskette.Control.Read) << diskette.Control.Problem;
    EXPECT_EQ(diskette.Sequence, static_cast<int>(d + 1));
    EXPECT_EQ(diskette.Control.Sequence, d + 1);
    EXPECT_EQ(diskette.Control.LastMark, d + 1 == set.size() ? 0xFFu : 0x00u);
    ASSERT_EQ(diskette.Control.Blocks.size(), 1u);
    const ControlBlock& block = diskette.Control.Blocks[0];
    EXPECT_EQ(block.At, 0x8Bu);
    EXPECT_EQ(block.Path, "BIG");
    EXPECT_EQ(block.Next, 0xFFFFFFFFu);
    ASSERT_EQ(block.Records.size(), parts[d].size());
    unsigned offset = 0;
    for (std::size_t r = 0; r < parts[d].size(); ++r) {
      const ControlRecord& record = block.Records[r];
      EXPECT_EQ(record.Name, parts[d][r].Name);
      EXPECT_EQ(record.Flags, parts[d][r].Flags);
      EXPECT_EQ(record.FileSize, parts[d][r].FileSize);
      EXPECT_EQ(record.Part, parts[d][r].Part);
      EXPECT_EQ(record.Offset, offset);
      offset += record.PartLength;
    }
    EXPECT_EQ(offset, diskette.Data.size());
    char label[32];
    std::snprintf(label, sizeof label, "BACKUP  %03zu", d + 1);
    EXPECT_EQ(MtoolsLabel(diskette.Image), label);
    const FsckReport report = RunFsck(diskette.Image);
    EXPECT_TRUE(report.Status == 0 && report.Findings.empty()) << report.Output;
    if (d + 1 < set.size()) {
      // A full diskette keeps free no more than the clusters of its CONTROL.nnn before the last.
      MapDrive('D', diskette.Image);
      EXPECT_LE(GetDriveSpace('D').FreeBytes(), 1024u);
      ResetDrives();
    }
  }
  const std::map<std::string, std::string> files = FilesOfSet(set);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(files.at("BIG\\TWO.BIN") == two);
  EXPECT_TRUE(files.at("BIG\\THREE.BIN") == three);
  // The source changed in the two archive bits, and by the log.
  const FsckReport sourceCheck = RunFsck(Source);
  EXPECT_TRUE(sourceCheck.Status == 0 && sourceCheck.Findings.empty()) << sourceCheck.Output;
  const auto tree = MtoolsTree(Source);
  EXPECT_EQ(tree.at("\\BIG\\TWO.BIN").Entry.Attributes, 0x00);
  EXPECT_EQ(tree.at("\\BIG\\THREE.BIN").Entry.Attributes, 0x00);
  EXPECT_EQ(tree.at("\\BACKUP.LOG").Entry.Attributes, 0x20);
}

// /A on a set written before: its last diskette asked for by its image,
// nothing erased, the old records kept byte for byte, a new directory block
// at the end of CONTROL.001 linked from the last one (a new one for UTIL
// too), the data after the old.
TEST_F(BackupCommand, AddOnLinksNewBlocksFromTheLast) {
  MapSourceAndBox();
  ASSERT_EQ(RunDosLine("BACKUP C:\\UTIL\\*.* A:", "x").ExitCode, 0);
  ResetDrives();
  const std::string firstControl = DisketteFile(Image(1), "CONTROL.001");
  const std::string firstData = DisketteFile(Image(1), "BACKUP.001");
  ASSERT_EQ(firstControl.size(), 139u + 70 + 2 * 34);
  ASSERT_EQ(firstData, "utility file b.not root!");
  std::ofstream(Scratch + "/f.txt", std::ios::binary) << "added later";
  ChangeSource("mcopy -i '" + Source + "' '" + Scratch + "/f.txt' ::/UTIL/F.TXT");

  const DosRun run = RunDosLine("BACKUP C:\\*.* A: /S /M /A", "x");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(run.Output, "\nInsert last backup diskette in drive A: (DISK0001.IMG)\n" +
                            std::string(FirstBanner) +
                            "\\A.TXT\n\\EMPTY.DAT\n\\HIDDEN.SYS\n\\RO.TXT\n\\UTIL\\F.TXT\n"
                            "\\UTIL\\NEW\\C.TXT\n\\UTIL\\NEW\\D.BIN\n\\DOCS\\E.DOC\n");
  EXPECT_EQ(DisketteCount('A'), 1);
  ResetDrives();

  const std::string control = DisketteFile(Image(1), "CONTROL.001");
  const unsigned oldEnd = 139 + 70 + 2 * 34;
  // The old bytes are kept but the old block's link, which leads to the end they had.
  std::string linked = firstControl;
  linked[0x8B + 0x42] = static_cast<char>(oldEnd & 0xFF);
  linked[0x8B + 0x43] = static_cast<char>(oldEnd >> 8);
  linked[0x8B + 0x44] = 0;
  linked[0x8B + 0x45] = 0;
  EXPECT_TRUE(control.substr(0, oldEnd) == linked);
  ASSERT_EQ(control.size(), oldEnd + 4 * 70 + 8 * 34);
  const ControlFile read = ParseControl(control);
  ASSERT_TRUE(read.Read) << read.Problem;
  EXPECT_EQ(read.LastMark, 0xFFu);
  const struct {
    std::size_t At;
    std::string Path;
    std::vector<std::string> Names;
    unsigned Next;
  } blocks[] = {
      {0x8B, "UTIL", {"B.TXT", "COMMAND.COM"}, oldEnd},
      {oldEnd, "", {"A.TXT", "EMPTY.DAT", "HIDDEN.SYS", "RO.TXT"}, oldEnd + 70 + 4 * 34},
      {oldEnd + 70 + 4 * 34, "UTIL", {"F.TXT"}, oldEnd + 2 * 70 + 5 * 34},
      {oldEnd + 2 * 70 + 5 * 34, "UTIL\\NEW", {"C.TXT", "D.BIN"}, oldEnd + 3 * 70 + 7 * 34},
      {oldEnd + 3 * 70 + 7 * 34, "DOCS", {"E.DOC"}, 0xFFFFFFFF},
  };
  ASSERT_EQ(read.Blocks.size(), std::size(blocks));
  unsigned offset = 0;
  for (std::size_t b = 0; b < std::size(blocks); ++b) {
    const ControlBlock& block = read.Blocks[b];
    EXPECT_EQ(block.At, blocks[b].At) << b;
    EXPECT_EQ(block.Path, blocks[b].Path) << b;
    EXPECT_EQ(block.Next, blocks[b].Next) << b;
    ASSERT_EQ(block.Records.size(), blocks[b].Names.size()) << b;
    for (std::size_t r = 0; r < block.Records.size(); ++r) {
      EXPECT_EQ(block.Records[r].Name, blocks[b].Names[r]);
      EXPECT_EQ(block.Records[r].Flags, 0x03u);
      EXPECT_EQ(block.Records[r].Offset, offset);
      offset += block.Records[r].PartLength;
    }
  }
  const std::string data = DisketteFile(Image(1), "BACKUP.001");
  EXPECT_EQ(data.size(), offset);
  EXPECT_TRUE(data.substr(0, firstData.size()) == firstData);
  EXPECT_EQ(DisketteAttributes(Image(1), "CONTROL.001"), 0x21u);
  EXPECT_EQ(DisketteAttributes(Image(1), "BACKUP.001"), 0x21u);
  EXPECT_EQ(MtoolsLabel(Image(1)), "BACKUP  001");
  const FsckReport report = RunFsck(Image(1));
  EXPECT_TRUE(report.Status == 0 && report.Findings.empty()) << report.Output;
}

// /A that fills the last diskette goes on to the box's next new image: the
// last-diskette mark moves to it.
TEST_F(BackupCommand, AddOnGoesOnToANewDisketteAndMovesTheLastMark) {
  MapSourceAndBox();
  ASSERT_EQ(RunDosLine("BACKUP C:\\DOCS\\*.* A:", "x").ExitCode, 0);
  const std::string huge = PatternBytes(1500000, 9);
  std::ofstream(Scratch + "/huge.bin", std::ios::binary) << huge;
  ChangeSource("mcopy -i '" + Source + "' '" + Scratch + "/huge.bin' ::/DOCS/HUGE.BIN");
  const DosRun run = RunDosLine("BACKUP C:\\DOCS\\*.* A: /M /A", "xx");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  const std::size_t last =
      run.Output.find("Insert last backup diskette in drive A: (DISK0001.IMG)");
  const std::size_t next = run.Output.find("Insert backup diskette 02 in drive A: (DISK0002.IMG)");
  EXPECT_NE(last, std::string::npos) << run.Output;
  EXPECT_NE(next, std::string::npos) << run.Output;
  EXPECT_EQ(run.Output.find("WARNING!"), run.Output.find("WARNING!", next)) << run.Output;
  EXPECT_EQ(DisketteCount('A'), 2);
  ResetDrives();

  const std::vector<SetDisketteImage> set = SetDiskettesOf(Box);
  ASSERT_EQ(set.size(), 2u);
  ASSERT_TRUE(set[0].Control.Read && set[1].Control.Read);
  EXPECT_EQ(set[0].Control.LastMark, 0x00u);
  EXPECT_EQ(set[1].Control.LastMark, 0xFFu);
  EXPECT_EQ(set[1].Control.Sequence, 2u);
  ASSERT_EQ(set[0].Control.Blocks.size(), 2u);
  EXPECT_EQ(set[0].Control.Blocks[0].Next, set[0].Control.Blocks[1].At);
  EXPECT_EQ(set[0].Control.Blocks[1].Path, "DOCS");
  ASSERT_EQ(set[0].Control.Blocks[1].Records.size(), 1u);
  const ControlRecord& first = set[0].Control.Blocks[1].Records[0];
  EXPECT_EQ(first.Name, "HUGE.BIN");
  EXPECT_EQ(first.Flags, 0x02u);
  EXPECT_EQ(first.Part, 1u);
  EXPECT_EQ(first.Offset, 20u);  // after E.DOC
  ASSERT_EQ(set[1].Control.Blocks.size(), 1u);
  ASSERT_EQ(set[1].Control.Blocks[0].Records.size(), 1u);
  const ControlRecord& second = set[1].Control.Blocks[0].Records[0];
  EXPECT_EQ(second.Flags, 0x03u);
  EXPECT_EQ(second.Part, 2u);
  EXPECT_EQ(second.Offset, 0u);
  EXPECT_EQ(first.PartLength + second.PartLength, huge.size());
  EXPECT_TRUE(FilesOfSet(set).at("DOCS\\HUGE.BIN") == huge);
  for (const SetDisketteImage& diskette : set) {
    const FsckReport report = RunFsck(diskette.Image);
    EXPECT_TRUE(report.Status == 0 && report.Findings.empty()) << report.Output;
    EXPECT_EQ(DisketteAttributes(diskette.Image, "CONTROL.00" + std::to_string(diskette.Sequence)),
              0x21u);
  }
}

// A new backup takes the box's next unused images and leaves the others as
// they were; /A with no set's last diskette as the box's last image starts a
// new set on a new image, and says so.
TEST_F(BackupCommand, BoxGivesNewImagesAndFindsTheLastDiskette) {
  MapSourceAndBox();
  const DosRun none = RunDosLine("BACKUP C:\\DOCS\\*.* A: /A", "x");
  EXPECT_EQ(none.ExitCode, 0) << none.Output;
  EXPECT_EQ(
      none.Output.rfind("\nNo backup set to add to in drive A:\nA new backup set is started\n" +
                            std::string(MasterPrompt),
                        0),
      0u)
      << none.Output;
  ASSERT_EQ(DisketteCount('A'), 1);
  const std::string firstImage = FileBytes(Image(1));

  const DosRun second = RunDosLine("BACKUP C:\\UTIL\\*.* A:", "x");
  EXPECT_EQ(second.ExitCode, 0) << second.Output;
  EXPECT_NE(second.Output.find("Insert backup diskette 01 in drive A: (DISK0002.IMG)"),
            std::string::npos)
      << second.Output;
  EXPECT_EQ(DisketteCount('A'), 2);
  EXPECT_TRUE(FileBytes(Image(1)) == firstImage);

  // /A finds the set's last diskette in the box's last image.
  const DosRun added = RunDosLine("BACKUP C:\\*.* A: /A", "x");
  EXPECT_EQ(added.ExitCode, 0) << added.Output;
  EXPECT_NE(added.Output.find("Insert last backup diskette in drive A: (DISK0002.IMG)"),
            std::string::npos)
      << added.Output;
  EXPECT_EQ(DisketteCount('A'), 2);
  const std::string secondImage = FileBytes(Image(2));

  // A blank formatted diskette as the box's last image ends no set.
  InsertNewDiskette('A');
  FormatDrive('A', 1440, "");
  const std::string blank = FileBytes(Image(3));
  const DosRun again = RunDosLine("BACKUP C:\\DOCS\\*.* A: /A", "x");
  EXPECT_EQ(again.ExitCode, 0) << again.Output;
  EXPECT_NE(again.Output.find("No backup set to add to in drive A:"), std::string::npos);
  EXPECT_NE(again.Output.find("Insert backup diskette 01 in drive A: (DISK0004.IMG)"),
            std::string::npos)
      << again.Output;
  EXPECT_EQ(DisketteCount('A'), 4);
  EXPECT_TRUE(FileBytes(Image(1)) == firstImage);
  EXPECT_TRUE(FileBytes(Image(2)) == secondImage);
  EXPECT_TRUE(FileBytes(Image(3)) == blank);

  // What the box keeps beside each set's first image, for --list-sets: how
  // the set was started and the add-ons written into it since.
  const struct {
    int Image;
    bool ByAddOn;
    int AddOns;
  } histories[] = {{1, true, 0}, {2, false, 1}, {4, true, 0}};
  for (const auto& expected : histories) {
    const SetHistory history = ReadSetHistory('A', expected.Image);
    EXPECT_TRUE(history.Known) << expected.Image;
    EXPECT_EQ(history.StartedByAddOn, expected.ByAddOn) << expected.Image;
    EXPECT_EQ(history.AddOns, expected.AddOns) << expected.Image;
  }
  EXPECT_FALSE(ReadSetHistory('A', 3).Known) << "a blank diskette starts no set";
}

// Unformatted images from the box are formatted, as 1.44 MB or as /F:size asks.
TEST_F(BackupCommand, NewDisketteFormattedAsTheSizeAsked) {
  MapSourceAndBox();
  const struct {
    std::string Switch;
    std::uintmax_t Bytes;
    std::string Clusters;
  } cases[] = {{"", 1474560, "/2847 clusters"},
               {"/F", 1474560, "/2847 clusters"},
               {"/F:720", 737280, "/713 clusters"},
               {"/F:1.2M", 1228800, "/2371 clusters"}};
  int images = 0;
  for (const auto& size : cases) {
    SCOPED_TRACE(size.Switch);
    EXPECT_EQ(RunDosLine("BACKUP C:\\DOCS\\*.* A: " + size.Switch, "x").ExitCode, 0);
    const std::string image = Image(++images);
    EXPECT_EQ(std::filesystem::file_size(image), size.Bytes);
    const FsckReport report = RunFsck(image);
    EXPECT_TRUE(report.Status == 0 && report.Findings.empty()) << report.Output;
    EXPECT_NE(report.Output.find(size.Clusters), std::string::npos) << report.Output;
    EXPECT_EQ(DisketteFile(image, "BACKUP.001"), "a document of twenty");
  }
}

// One image as drive A: is one diskette. A master backup erases its root's
// files (read-only ones too) and keeps its directories; a file that would
// need a second diskette stops the backup with exit code 4, the diskette
// closed and marked last, holding whole files only.
TEST_F(BackupCommand, OneImageDriveStopsWhereASecondDisketteIsNeeded) {
  const std::string diskette = Scratch + "/a.img";
  ASSERT_EQ(RunCommand("mkfs.fat -C -n OLDDISK '" + diskette + "' 1440"), 0);
  std::ofstream(Scratch + "/note", std::ios::binary) << "old note";
  for (const std::string& command :
       {"mcopy -i '" + diskette + "' '" + Scratch + "/note' ::/NOTE.TXT",
        "mcopy -i '" + diskette + "' '" + Scratch + "/note' ::/RO.DAT",
        "mattrib -i '" + diskette + "' +r ::/RO.DAT", "mmd -i '" + diskette + "' ::/KEEP",
        "mcopy -i '" + diskette + "' '" + Scratch + "/note' ::/KEEP/IN.TXT"}) {
    ASSERT_EQ(RunCommand(command), 0) << command;
  }
  const std::string small = PatternBytes(1000, 4);
  const std::string big = PatternBytes(2000000, 5);
  MakeBigSource({{"SMALL.TXT", small}, {"BIG.BIN", big}});
  const std::string before = FileBytes(Source);
  MapDrive('C', Source);
  MapDrive('A', diskette);
  SelectDrive('C');
  const DosRun run = RunDosLine("BACKUP C:\\BIG\\*.* A:", "xx");
  EXPECT_EQ(run.ExitCode, 4);
  EXPECT_EQ(run.Output,
            "\nInsert backup diskette 01 in drive A:\n"
            "\n"
            "WARNING! Files in the target drive\n"
            "A:\\ root directory will be erased\n"
            "Strike any key when ready\n" +
                std::string(FirstBanner) +
                "\\BIG\\SMALL.TXT\n"
                "\\BIG\\BIG.BIN\n"
                "\n"
                "Drive A: is a single diskette image: no diskette 02 can follow it\n"
                "Use --diskettes A=FOLDER for a set of several diskettes\n"
                "The backup set ends on diskette 01\n");
  ResetDrives();

  const FsckReport report = RunFsck(diskette);
  EXPECT_TRUE(report.Status == 0 && report.Findings.empty()) << report.Output;
  const auto tree = MtoolsTree(diskette);
  EXPECT_EQ(tree.count("\\NOTE.TXT"), 0u);
  EXPECT_EQ(tree.count("\\RO.DAT"), 0u);
  ASSERT_EQ(tree.count("\\KEEP\\IN.TXT"), 1u);
  EXPECT_EQ(tree.at("\\KEEP\\IN.TXT").Bytes, "old note");
  EXPECT_EQ(MtoolsLabel(diskette), "BACKUP  001");
  const std::string control = DisketteFile(diskette, "CONTROL.001");
  const ControlFile read = ParseControl(control);
  ASSERT_TRUE(read.Read) << read.Problem;
  EXPECT_EQ(read.LastMark, 0xFFu);
  ASSERT_EQ(read.Blocks.size(), 1u);
  ASSERT_EQ(read.Blocks[0].Records.size(), 1u);
  EXPECT_EQ(read.Blocks[0].Records[0].Name, "SMALL.TXT");
  EXPECT_EQ(read.Blocks[0].Records[0].Flags, 0x03u);
  EXPECT_TRUE(DisketteFile(diskette, "BACKUP.001") == small);
  EXPECT_EQ(DisketteAttributes(diskette, "CONTROL.001"), 0x21u);
  EXPECT_EQ(DisketteAttributes(diskette, "BACKUP.001"), 0x21u);
  // RESTORE reads what is there.
  EXPECT_NO_THROW(ReadBackupControl(control));
  EXPECT_TRUE(OnlyArchiveBitsCleared(Source, before, FileBytes(Source), {"BIG\\SMALL.TXT"}));
}

// /A on one image as drive A:: the set's last diskette is added to; a
// diskette of a set that is not its last, or a set of the older form, is
// refused and left as it was; a diskette with no set gets one beside its
// files, nothing erased.
TEST_F(BackupCommand, AddOnToOneImage) {
  const std::string diskette = Scratch + "/a.img";
  const auto makeDiskette = [&](const std::vector<std::pair<std::string, std::string>>& files) {
    std::remove(diskette.c_str());
    ASSERT_EQ(RunCommand("mkfs.fat -C -n ONE '" + diskette + "' 1440"), 0);
    for (const auto& [name, bytes] : files) {
      std::ofstream(Scratch + "/put", std::ios::binary) << bytes;
      ASSERT_EQ(RunCommand("mcopy -i '" + diskette + "' '" + Scratch + "/put' ::/" + name), 0);
    }
  };
  const auto mapDrives = [&] {
    ResetDrives();
    EnableDriveWriting();
    MapDrive('C', Source);
    MapDrive('A', diskette);
    SelectDrive('C');
  };
  const std::string lastPrompt =
      "\nInsert last backup diskette in drive A:\nStrike any key when ready\n";

  // The set's last diskette.
  makeDiskette({});
  mapDrives();
  ASSERT_EQ(RunDosLine("BACKUP C:\\DOCS\\*.* A:", "x").ExitCode, 0);
  const DosRun added = RunDosLine("BACKUP C:\\UTIL\\*.* A: /A", "x");
  EXPECT_EQ(added.ExitCode, 0) << added.Output;
  EXPECT_EQ(added.Output, lastPrompt + FirstBanner + "\\UTIL\\B.TXT\n\\UTIL\\COMMAND.COM\n");
  ResetDrives();
  SetDisketteImage set{diskette, 1, ParseControl(DisketteFile(diskette, "CONTROL.001")),
                       DisketteFile(diskette, "BACKUP.001")};
  EXPECT_EQ(PathsOf({set}),
            (std::vector<std::string>{"DOCS\\E.DOC", "UTIL\\B.TXT", "UTIL\\COMMAND.COM"}));
  EXPECT_EQ(set.Data, "a document of twentyutility file b.not root!");
  EXPECT_EQ(set.Control.LastMark, 0xFFu);

  // A diskette of a set that is not its last, and one of the older form.
  std::string notLast(139, '\0');
  notLast[0] = static_cast<char>(0x8B);
  notLast.replace(1, 8, "BACKUP  ");
  notLast[9] = 1;
  std::string olderId(128, '\0');
  olderId[1] = 1;
  const struct {
    std::vector<std::pair<std::string, std::string>> Files;
    std::string Message;
  } refused[] = {
      {{{"BACKUP.001", ""}, {"CONTROL.001", notLast}}, "Last backup diskette not inserted"},
      {{{"BACKUPID.@@@", olderId}},
       "The diskette holds a backup set of an older DOS: /A cannot add to it"},
  };
  for (const auto& refusal : refused) {
    makeDiskette(refusal.Files);
    const std::string before = FileBytes(diskette);
    mapDrives();
    const DosRun run = RunDosLine("BACKUP C:\\UTIL\\*.* A: /A", "x");
    EXPECT_EQ(run.ExitCode, 4);
    EXPECT_EQ(run.Output, lastPrompt + refusal.Message + "\n");
    ResetDrives();
    EXPECT_TRUE(FileBytes(diskette) == before) << refusal.Message;
  }

  // No set: one is started beside what the diskette holds.
  makeDiskette({{"NOTE.TXT", "kept"}});
  mapDrives();
  const DosRun started = RunDosLine("BACKUP C:\\DOCS\\*.* A: /A", "x");
  EXPECT_EQ(started.ExitCode, 0);
  EXPECT_EQ(started.Output, lastPrompt +
                                "\nNo backup set to add to in drive A:\n"
                                "A new backup set is started\n" +
                                FirstBanner + "\\DOCS\\E.DOC\n");
  ResetDrives();
  EXPECT_EQ(DisketteFile(diskette, "NOTE.TXT"), "kept");
  EXPECT_EQ(DisketteFile(diskette, "BACKUP.001"), "a document of twenty");
  EXPECT_EQ(MtoolsLabel(diskette), "BACKUP  001");
  const FsckReport report = RunFsck(diskette);
  EXPECT_TRUE(report.Status == 0 && report.Findings.empty()) << report.Output;
}

// Ctrl+C in the middle of a file: the file is left out (BACKUP.001 cut back
// to the files before it), the diskette closed and marked last, exit code 3;
// only the files wholly on the diskette lose their archive bits.
TEST_F(BackupCommand, CtrlCInTheMiddleOfAFile) {
  const std::string one = PatternBytes(100000, 1);
  MakeBigSource({{"ONE.BIN", one},
                 {"TWO.BIN", PatternBytes(100000, 2)},
                 {"THREE.BIN", PatternBytes(100000, 3)}});
  const std::string before = FileBytes(Source);
  MapSourceAndBox();
  const DosRun run = RunDosLineBreakingAfter("BACKUP C:\\BIG\\*.* A:", "x", 150000);
  EXPECT_EQ(run.ExitCode, 3);
  EXPECT_EQ(run.Output,
            std::string(MasterPrompt) + FirstBanner + "\\BIG\\ONE.BIN\n\\BIG\\TWO.BIN\n^C\n");
  ResetDrives();
  const std::string image = Image(1);
  const ControlFile read = ParseControl(DisketteFile(image, "CONTROL.001"));
  ASSERT_TRUE(read.Read) << read.Problem;
  EXPECT_EQ(read.LastMark, 0xFFu);
  ASSERT_EQ(read.Blocks.size(), 1u);
  ASSERT_EQ(read.Blocks[0].Records.size(), 1u);
  EXPECT_EQ(read.Blocks[0].Records[0].Name, "ONE.BIN");
  EXPECT_TRUE(DisketteFile(image, "BACKUP.001") == one);
  EXPECT_EQ(DisketteAttributes(image, "CONTROL.001"), 0x21u);
  const FsckReport report = RunFsck(image);
  EXPECT_TRUE(report.Status == 0 && report.Findings.empty()) << report.Output;
  EXPECT_TRUE(OnlyArchiveBitsCleared(Source, before, FileBytes(Source), {"BIG\\ONE.BIN"}));
}

// Ctrl+C between two files, at the first prompt, and the end of input at a
// key prompt, which stops the command as Ctrl+C does and says that the input
// ended: nothing is taken or erased without a key. (A box prompts for keys
// with --prompt.)
TEST_F(BackupCommand, CtrlCBetweenFilesAndAtThePrompts) {
  const std::string one = PatternBytes(100000, 1);
  MakeBigSource({{"ONE.BIN", one}, {"TWO.BIN", PatternBytes(1450000, 2)}});
  const std::string before = FileBytes(Source);
  MapSourceAndBox();
  const struct {
    std::string Input;
    std::string Said;
  } stops[] = {{"\x03", "^C\n"}, {"", "The input ended at the prompt: BACKUP stopped\n"}};
  for (const auto& stop : stops) {
    const DosRun run = RunDosLineWithPrompts("BACKUP C:\\BIG\\*.* A:", stop.Input);
    EXPECT_EQ(run.ExitCode, 3);
    EXPECT_EQ(run.Output, std::string(KeyedMasterPrompt) + stop.Said);
    EXPECT_EQ(DisketteCount('A'), 0);
  }
  EXPECT_TRUE(FileBytes(Source) == before);

  const DosRun between = RunDosLineBreakingAfter("BACKUP C:\\BIG\\*.* A:", "x", 100000, true);
  EXPECT_EQ(between.ExitCode, 3);
  EXPECT_EQ(between.Output, std::string(KeyedMasterPrompt) + FirstBanner + "\\BIG\\ONE.BIN\n^C\n");
  ASSERT_EQ(DisketteCount('A'), 1);
  const std::string afterOne = FileBytes(Source);
  EXPECT_TRUE(OnlyArchiveBitsCleared(Source, before, afterOne, {"BIG\\ONE.BIN"}));

  // TWO.BIN does not fit beside ONE.BIN: the prompt for diskette 02 meets
  // the end of input, and diskette 01 ends the set with ONE.BIN alone.
  ChangeSource("mattrib -i '" + Source + "' +a ::/BIG/ONE.BIN");
  const DosRun atPrompt = RunDosLineWithPrompts("BACKUP C:\\BIG\\*.* A:", "x");
  EXPECT_EQ(atPrompt.ExitCode, 3);
  EXPECT_NE(atPrompt.Output.find("\\BIG\\TWO.BIN\n\nInsert backup diskette 02 in drive A: "
                                 "(DISK0003.IMG)\nStrike any key when ready\n"
                                 "The input ended at the prompt: BACKUP stopped\n"),
            std::string::npos)
      << atPrompt.Output;
  EXPECT_EQ(DisketteCount('A'), 2) << "no image is taken for diskette 02";
  ResetDrives();
  for (const int number : {1, 2}) {
    const ControlFile read = ParseControl(DisketteFile(Image(number), "CONTROL.001"));
    ASSERT_TRUE(read.Read) << read.Problem;
    EXPECT_EQ(read.LastMark, 0xFFu);
    ASSERT_EQ(read.Blocks.size(), 1u);
    ASSERT_EQ(read.Blocks[0].Records.size(), 1u) << "TWO.BIN is not begun";
    EXPECT_TRUE(DisketteFile(Image(number), "BACKUP.001") == one);
    const FsckReport report = RunFsck(Image(number));
    EXPECT_TRUE(report.Status == 0 && report.Findings.empty()) << report.Output;
  }
  EXPECT_TRUE(OnlyArchiveBitsCleared(Source, before, FileBytes(Source), {"BIG\\ONE.BIN"}));
}

// A file whose cluster chain is damaged cannot be read: it is reported, left
// out of the set and keeps its archive bit; the rest is backed up, exit code 2.
TEST_F(BackupCommand, UnreadableFileIsReportedAndLeftFlagged) {
  std::string bytes = FileBytes(Source);
  const std::size_t entry = FileEntryAt(Source, bytes, "UTIL\\NEW\\D.BIN");
  ASSERT_NE(entry, std::string::npos);
  const auto word = [&bytes](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  const unsigned first = word(entry + 26);
  const std::size_t sectorBytes = word(0x0B);
  const std::size_t fatStart = word(0x0E) * sectorBytes;
  const std::size_t fatBytes = word(0x16) * sectorBytes;
  // Its first cluster ends the chain, one cluster short of its size.
  for (std::size_t copy = 0; copy < 2; ++copy) {
    bytes[fatStart + copy * fatBytes + first * 2] = static_cast<char>(0xFF);
    bytes[fatStart + copy * fatBytes + first * 2 + 1] = static_cast<char>(0xFF);
  }
  std::ofstream(Source, std::ios::binary | std::ios::trunc) << bytes;
  MapSourceAndBox();
  const DosRun run = RunDosLine("BACKUP C:\\*.* A: /S", "x");
  EXPECT_EQ(run.ExitCode, 2) << run.Output;
  EXPECT_NE(run.Output.find("\\UTIL\\NEW\\D.BIN\nNot able to back up file: damaged volume ("),
            std::string::npos)
      << run.Output;
  ResetDrives();
  const std::vector<SetDisketteImage> set = SetDiskettesOf(Box);
  ASSERT_EQ(set.size(), 1u);
  std::vector<std::string> expected;
  for (const TreeFile& file : TreeFiles()) {
    if (file.Name != "D.BIN")
      expected.push_back(file.Path());
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(PathsOf(set), expected);
  const auto files = FilesOfSet(set);
  for (const TreeFile& file : TreeFiles()) {
    if (file.Name != "D.BIN") {
      EXPECT_TRUE(files.at(file.Path()) == file.Bytes) << file.Path();
    }
  }
  EXPECT_EQ(set[0].Control.LastMark, 0xFFu);
  // A damaged volume is written no more: D.BIN keeps its archive bit, and so
  // do the files backed up with it, each of which is reported.
  EXPECT_TRUE(FileBytes(Source) == bytes);
  for (const char* path : {"\\A.TXT", "\\UTIL\\B.TXT", "\\DOCS\\E.DOC"}) {
    EXPECT_NE(run.Output.find(std::string("Archive bit of ") + path + " not cleared: "),
              std::string::npos)
        << path;
  }
}

// /L: the log in the source's root or where /L:file says, appended to: a
// line of the date and time, then a line for each file with the diskette it
// begins on. The log itself is not backed up.
TEST_F(BackupCommand, LogNamesEachFileWithItsDiskette) {
  MapSourceAndBox();
  EXPECT_EQ(RunDosLine("BACKUP C:\\*.* A: /S /L", "x").ExitCode, 0);
  std::string expected = "08-09-1994  14:30:05\r\n";
  for (const TreeFile& file : TreeFiles())
    expected += "001  \\" + file.Path() + "\r\n";
  EXPECT_EQ(GetDosFile("C:\\BACKUP.LOG"), expected);

  SetDateAndTime(8, 10, 1994, TimeOfDay{9, 5, 0, 0});
  EXPECT_EQ(RunDosLine("BACKUP C:\\*.* A: /L", "x").ExitCode, 0);
  const ControlFile second = ParseControl(DisketteFile(Image(2), "CONTROL.001"));
  ASSERT_TRUE(second.Read);
  ASSERT_EQ(second.Blocks.size(), 1u);
  for (const ControlRecord& record : second.Blocks[0].Records)
    EXPECT_NE(record.Name, "BACKUP.LOG");
  expected += "08-10-1994  09:05:00\r\n";
  for (const TreeFile& file : TreeFiles()) {
    if (file.Directory.empty())
      expected += "001  \\" + file.Path() + "\r\n";
  }
  EXPECT_EQ(GetDosFile("C:\\BACKUP.LOG"), expected);

  ChangeDirectory("C:\\DOCS");
  EXPECT_EQ(RunDosLine("BACKUP C:\\UTIL\\NEW A: /L:MY.LOG", "x").ExitCode, 0);
  EXPECT_EQ(GetDosFile("C:\\DOCS\\MY.LOG"),
            "08-10-1994  09:05:00\r\n001  \\UTIL\\NEW\\C.TXT\r\n001  \\UTIL\\NEW\\D.BIN\r\n");
}

}  // namespace
