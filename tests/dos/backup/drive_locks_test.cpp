// Two programs on one drive: a program that may write an image, a device or
// a diskette box locks it for its whole run, one that only reads takes a
// shared lock, and a program that finds a lock in its way is refused at once
// with one line that names what is in use (status 2). Two writers restoring
// onto one image at the same moment leave it sound, with every file of the
// writer that was let in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "tests/dos/sets/hand_backup_sets.h"
#include "tests/support/dos_runs.h"
#include "tests/support/fat_write_pattern.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/process_runs.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

const DosStamp Written{PackDosDate(2026, 11, 2), PackDosTime(8, 30, 0)};

// The set a writer restores: ten files in a directory of its own, over
// four diskettes.
std::vector<HandFile> SetFiles(const std::string& directory, int seed) {
  std::vector<HandFile> files;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "F" + std::to_string(i) + ".DAT";
    files.push_back(HandFile{directory, name,
                             PatternBytes(static_cast<std::size_t>(20000 + 13000 * i), seed + i),
                             0x20, Written});
  }
  return files;
}

void PutSetInBox(const std::string& box, const std::vector<HandFile>& files) {
  fs::create_directories(box);
  const std::vector<HandDiskette> diskettes = LayOutSet(files, 200000);
  for (std::size_t i = 0; i < diskettes.size(); ++i)
    MakeSetDisketteImage(BoxImage(box, static_cast<int>(i) + 1), diskettes[i]);
}

std::string DosCommand(const std::string& arguments) {
  return ShellQuoted(STASHFIX_DOS_BINARY) + " " + arguments;
}

// The one line a program refused at start writes.
std::string InUseLine(const std::string& program, const std::string& option,
                      const std::string& what) {
  return program + ": " + option + ": " + what + " in use by another program\n";
}

class DriveLocks : public ::testing::Test {};

// Two stashfix-dos restore two sets onto one image at once, round after
// round: both are started together, each waits at its first diskette prompt
// for the same moment, chosen at random, and then both go on. One of them is
// refused (status 2, one line naming the image), or they ran one after the
// other. Either way fsck.fat finds nothing wrong, and every file of a writer
// that ended with status 0 is on the image with its bytes.
TEST_F(DriveLocks, TwoWritersRestoringOntoOneImage) {
  const std::string folder = ScratchFolder();
  const std::vector<HandFile> one = SetFiles("ONE", 1);
  const std::vector<HandFile> two = SetFiles("TWO", 50);
  PutSetInBox(folder + "/box-one", one);
  PutSetInBox(folder + "/box-two", two);
  const std::string target = folder + "/target.img";
  const std::string restore = " /C 'RESTORE A: C:\\*.* /S'";
  std::mt19937 random(20261102);
  std::map<std::string, int> refused;  // by writer
  constexpr int rounds = 24;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove(target);
    ASSERT_EQ(RunCommand("mkfs.fat -C -F 16 -s 1 -n TARGET " + ShellQuoted(target) + " 4096"), 0);
    const int delayMs = std::uniform_int_distribution<int>(50, 300)(random);
    std::string script = "cd " + ShellQuoted(folder) +
                         " || exit 1\n"
                         "rm -f keys-one keys-two status-one status-two\n"
                         "mkfifo keys-one keys-two\n"
                         "exec 3<>keys-one 4<>keys-two\n";
    for (const std::string name : {"one", "two"}) {
      script += "( exec 3>&- 4>&-; " +
                DosCommand("--drive C=target.img --diskettes A=box-" + name + restore) + " <keys-" +
                name + " >out-" + name + " 2>err-" + name + "; echo $? >status-" + name + " ) &\n";
    }
    script += "sleep " + std::to_string(delayMs / 1000.0) +
              "\n"
              "printf kkkkkkkk >&3; printf kkkkkkkk >&4\n"
              "exec 3>&- 4>&-\n"
              "wait\n";
    std::ofstream(folder + "/round.sh") << script;
    ASSERT_EQ(RunCommand("sh " + ShellQuoted(folder + "/round.sh")), 0);
    const std::map<std::string, MtoolsItem> tree = MtoolsTree(target);
    int allowed = 0;
    const std::vector<std::pair<std::string, const std::vector<HandFile>*>> writers{{"one", &one},
                                                                                    {"two", &two}};
    for (const auto& [name, files] : writers) {
      const std::string status = FileBytes(folder + "/status-" + name);
      const std::string errors = FileBytes(folder + "/err-" + name);
      ASSERT_TRUE(status == "0\n" || status == "2\n")
          << name << ": status " << status << errors << FileBytes(folder + "/out-" + name);
      const bool ran = status == "0\n";
      if (ran) {
        ++allowed;
      } else {
        ++refused[name];
        EXPECT_EQ(errors, InUseLine("stashfix-dos", "--drive C=target.img", "is"));
        EXPECT_EQ(FileBytes(folder + "/out-" + name), "") << name;
      }
      for (const HandFile& file : *files) {
        const std::string path = "\\" + file.Directory + "\\" + file.Name;
        const auto found = tree.find(path);
        EXPECT_EQ(found != tree.end(), ran) << name << " " << path;
        if (ran && found != tree.end()) {
          EXPECT_TRUE(found->second.Bytes == file.Bytes) << path;
        }
      }
    }
    EXPECT_GE(allowed, 1);
    const FsckReport fsck = RunFsck(target);
    EXPECT_EQ(fsck.Status, 0) << fsck.Output;
    EXPECT_TRUE(fsck.Findings.empty()) << fsck.Output;
  }
  // The writers met: in some rounds one of them was refused.
  EXPECT_GT(refused["one"] + refused["two"], 0);
  std::cout << "[ figures  ] " << rounds << " rounds; refused: the first writer " << refused["one"]
            << " times, the second " << refused["two"] << " times\n";
}

// Who may map what another program holds: a reader (Stashfix, or this
// process mapping without writing) takes a shared lock, a writer
// (stashfix-dos, or this process with writing on) an exclusive one, on an
// image and on a diskette box alike. Readers share; a writer is refused
// where anyone else holds it, a reader where a writer does.
TEST_F(DriveLocks, ReadersShareAndWritersAreAlone) {
  const std::string folder = ScratchFolder();
  const std::string image = folder + "/disk.img";
  fs::copy_file(FixtureImage("report_drive"), image);
  const std::string box = folder + "/box";
  PutSetInBox(box, SetFiles("ONE", 7));
  enum class Holder { Nobody, Reader, Writer };
  struct Case {
    Holder Holds;
    bool HoldsBox;     // the box is held, else the image
    bool ChildWrites;  // stashfix-dos, else stashfix
  };
  const std::vector<Case> cases{
      {Holder::Nobody, false, false}, {Holder::Nobody, false, true},
      {Holder::Reader, false, false}, {Holder::Reader, false, true},
      {Holder::Writer, false, false}, {Holder::Writer, false, true},
      {Holder::Reader, true, false},  {Holder::Reader, true, true},
      {Holder::Writer, true, false},  {Holder::Writer, true, true},
  };
  for (const Case& test : cases) {
    const std::string name = std::string(test.Holds == Holder::Nobody   ? "nobody"
                                         : test.Holds == Holder::Reader ? "a reader"
                                                                        : "a writer") +
                             " holds the " + (test.HoldsBox ? "box" : "image") + ", " +
                             (test.ChildWrites ? "stashfix-dos" : "stashfix") + " starts";
    SCOPED_TRACE(name);
    ResetDrives();
    if (test.Holds == Holder::Writer)
      EnableDriveWriting();
    if (test.Holds != Holder::Nobody) {
      if (test.HoldsBox)
        MapDisketteBox('A', box);
      else
        MapDrive('C', image);
    }
    const std::string drives =
        "--drive C=" + ShellQuoted(image) + " --diskettes A=" + ShellQuoted(box);
    const ProcessRun run =
        test.ChildWrites ? RunProcess(DosCommand(drives + " /C DIR"))
                         : RunProcess(ShellQuoted(STASHFIX_BINARY) + " --headless --sound off " +
                                      drives + " --keys '\\e\\eq'");
    const bool refused =
        test.Holds == Holder::Writer || (test.Holds == Holder::Reader && test.ChildWrites);
    if (!refused) {
      EXPECT_EQ(run.Status, 0) << run.Errors;
      EXPECT_EQ(run.Errors, "");
      continue;
    }
    EXPECT_EQ(run.Status, 2);
    const std::string program = test.ChildWrites ? "stashfix-dos" : "stashfix";
    EXPECT_EQ(run.Errors, test.HoldsBox
                              ? InUseLine(program, "--diskettes A=" + box, "the diskette box is")
                              : InUseLine(program, "--drive C=" + image, "is"));
  }
  ResetDrives();
}

// A program that does not lock the box (an older one, a copy made by hand)
// adds an image while BACKUP works on the box: BACKUP says the box is in use
// by another program, ends with exit code 4, and leaves that image alone.
TEST_F(DriveLocks, BackupSaysABoxChangedBehindItIsInUse) {
  const std::string folder = ScratchFolder();
  const std::string image = folder + "/disk.img";
  fs::copy_file(FixtureImage("fat_16"), image);
  const std::string box = folder + "/box";
  EnableDriveWriting();
  MapDrive('C', image);
  MapDisketteBox('A', box);
  SelectDrive('C');
  std::ofstream(box + "/DISK0001.IMG") << "the other program's";
  const DosRun run = RunDosLine("BACKUP C:\\*.* A: /S", "kkkk");
  EXPECT_EQ(run.ExitCode, 4) << run.Output;
  EXPECT_NE(run.Output.find("\nAccess denied - the diskette box is in use by another program "
                            "(DISK0001.IMG was made meanwhile)\n"),
            std::string::npos)
      << run.Output;
  EXPECT_EQ(FileBytes(box + "/DISK0001.IMG"), "the other program's");
}

}  // namespace
