// RESTORE stopped from outside: a set of 90 files on four diskettes of a box
// restored onto a FAT32 image that holds a third of them already (older
// contents) and files of its own. Killed with SIGKILL at random moments as
// the real stashfix-dos runs as a child, and crashed as a host would be at
// points of the writes of a run in-process (tests/support/host_crash.h), it
// leaves a target that fsck.fat finds nothing wrong with but lost clusters,
// the files that are not in the set as they were, and each file of the set
// either as it was before (absent, or its old content) or restored whole,
// with its attributes, date and time: never a mix.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "platform/fat/volume_file.h"
#include "tests/dos/sets/hand_backup_sets.h"
#include "tests/support/dos_runs.h"
#include "tests/support/fat_write_pattern.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/host_crash.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

const DosStamp MarchFirst{PackDosDate(1993, 3, 1), PackDosTime(9, 15, 20)};
const DosStamp OldStamp{PackDosDate(1991, 7, 4), PackDosTime(8, 0, 0)};

// What fsck.fat may say of the target after any stop.
bool AllowedAfterAStop(const std::string& line) {
  static const std::vector<std::regex> allowed{
      std::regex(R"(Reclaimed [0-9]+ unused clusters? \([0-9]+ bytes\)\.)"),
      std::regex(R"(FATs differ but appear to be intact\.)"),
      std::regex(R"(  Using first FAT\.)"),
      std::regex(R"(Free cluster summary uninitialized \(should be [0-9]+\))"),
      std::regex(R"(Leaving filesystem unchanged\.)"),
  };
  for (const std::regex& pattern : allowed) {
    if (std::regex_match(line, pattern))
      return true;
  }
  return false;
}

std::string PathOf(const HandFile& file) {
  return (file.Directory.empty() ? "" : "\\" + file.Directory) + "\\" + file.Name;
}

// What a check of a stopped restore found.
struct StoppedRestore {
  int Restored = 0;  // files of the set restored whole
  int AsBefore = 0;  // files of the set as they were before
  int Findings = 0;  // fsck.fat's, all of them allowed
};

class RestoreStop : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = ScratchFolder();
    Box = Folder + "/box";
    std::filesystem::create_directories(Box);
    for (int i = 0; i < 90; ++i) {
      const std::string directory = i % 4 == 3 ? "D3\\SUB" : "D" + std::to_string(i % 3 + 1);
      char name[16];
      std::snprintf(name, sizeof name, "F%02d.DAT", i);
      // From nothing to about 100 KB; some read-only, some hidden.
      const std::size_t size = static_cast<std::size_t>((i * 7919) % 97 * 1024 + i % 5);
      const std::uint8_t attributes = i % 7 == 0 ? 0x21 : i % 11 == 0 ? 0x22 : 0x20;
      Files.push_back({directory, name, PatternBytes(size, i + 1), attributes, MarchFirst});
    }
    const std::vector<HandDiskette> set = LayOutSet(Files, 1400000);
    ASSERT_GE(set.size(), 3u);
    for (std::size_t i = 0; i < set.size(); ++i)
      MakeSetDisketteImage(BoxImage(Box, static_cast<int>(i + 1)), set[i]);
    PristineImage = Folder + "/pristine.img";
    ASSERT_EQ(RunCommand("mkfs.fat -C -F 32 -s 1 -n TARGET '" + PristineImage + "' 40000"), 0);
    // A third of the set there already, older; and files of the target's own.
    for (std::size_t i = 0; i < Files.size(); i += 3) {
      const std::string old = "the old " + Files[i].Name + std::string(i * 300, 'o');
      PutFileOnImage(PristineImage, PathOf(Files[i]).substr(1), old, OldStamp, 0x20);
      Before[PathOf(Files[i])] = old;
    }
    PutFileOnImage(PristineImage, "KEEP\\MINE.TXT", PatternBytes(5000, 99), OldStamp, 0x20);
    PutFileOnImage(PristineImage, "D1\\OTHER.DAT", PatternBytes(70000, 98), OldStamp, 0x21);
    Pristine = FileBytes(PristineImage);
    PristineTree = MtoolsTree(PristineImage);
  }

  std::string TargetImage() const { return Folder + "/target.img"; }

  // Checks the target a stop left: fsck.fat says no more than a stop may,
  // every file not in the set is as it was, every file of the set as it was
  // or restored whole. whole: the restore ran to its end.
  void CheckTarget(bool whole, StoppedRestore& found) {
    found = StoppedRestore{};
    const FsckReport report = RunFsck(TargetImage());
    for (const std::string& line : report.Findings) {
      EXPECT_TRUE(AllowedAfterAStop(line) && !whole) << report.Output;
      ++found.Findings;
    }
    const std::map<std::string, MtoolsItem> tree = MtoolsTree(TargetImage());
    std::map<std::string, const HandFile*> inSet;
    for (const HandFile& file : Files)
      inSet[PathOf(file)] = &file;
    for (const auto& [path, item] : PristineTree) {
      if (item.Directory || inSet.count(path) != 0)
        continue;
      ASSERT_EQ(tree.count(path), 1u) << path << " is gone";
      EXPECT_TRUE(tree.at(path).Bytes == item.Bytes) << path << " changed";
      EXPECT_EQ(tree.at(path).Entry.Attributes, item.Entry.Attributes) << path;
    }
    for (const HandFile& file : Files) {
      const std::string path = PathOf(file);
      SCOPED_TRACE(path);
      const auto now = tree.find(path);
      const auto old = Before.find(path);
      if (now == tree.end()) {
        EXPECT_TRUE(old == Before.end() && !whole) << "an old file is gone";
        ++found.AsBefore;
      } else if (old != Before.end() && now->second.Bytes == old->second) {
        EXPECT_FALSE(whole);
        EXPECT_EQ(now->second.Stamp.Date, OldStamp.Date);
        ++found.AsBefore;
      } else {
        EXPECT_TRUE(now->second.Bytes == file.Bytes)
            << "holds " << now->second.Bytes.size() << " bytes, neither old nor new";
        EXPECT_EQ(int{now->second.Entry.Attributes}, file.Attributes & 0x07);
        EXPECT_EQ(now->second.Stamp.Date, file.Stamp.Date);
        EXPECT_EQ(now->second.Stamp.Time, file.Stamp.Time);
        ++found.Restored;
      }
    }
  }

  // Runs RESTORE A: C:\*.* /S in a child over a fresh copy of the target,
  // with keys for every prompt waiting, and stops it as ending says (shell
  // commands that can use $child); returns its exit status.
  int RunChild(const std::string& ending) {
    std::ofstream(TargetImage(), std::ios::binary | std::ios::trunc) << Pristine;
    std::ofstream(Folder + "/keys") << "xxxxxxxxxx";
    std::remove((Folder + "/status").c_str());
    const std::string command =
        "cd '" + Folder + "' || exit 1; '" STASHFIX_DOS_BINARY "' --drive 'C=" + TargetImage() +
        "' --diskettes 'A=" + Box + "' /C 'RESTORE A: C:\\*.* /S' <keys >out 2>err & child=$!; " +
        ending + "; wait $child; echo $? >'" + Folder + "/status'";
    RunCommand(command);
    const std::string status = FileBytes(Folder + "/status");
    return status.empty() ? -1 : std::stoi(status);
  }

  std::string Folder;
  std::string Box;
  std::string PristineImage;
  std::string Pristine;
  std::map<std::string, MtoolsItem> PristineTree;
  std::vector<HandFile> Files;
  std::map<std::string, std::string> Before;  // the set's files the target held, and their bytes
};

// Shell commands that wait until the child has shown count files (or ended).
std::string AfterFilesShown(int count) {
  return "while [ \"$(cat out 2>/dev/null | grep -c '^\\\\')\" -lt " + std::to_string(count) +
         " ] && kill -0 $child 2>/dev/null; do sleep 0.001; done";
}

TEST_F(RestoreStop, KilledAtRandomMomentsLeavesEachFileOldOrNew) {
  ASSERT_EQ(RunChild("true"), 0) << FileBytes(Folder + "/out");
  StoppedRestore whole;
  CheckTarget(true, whole);
  EXPECT_EQ(whole.Restored, static_cast<int>(Files.size()));

  // Each kill comes a random while after a random file was shown.
  std::mt19937 random(19930305);
  int killed = 0;
  int midway = 0;
  int someRestored = 0;
  int withFindings = 0;
  constexpr int rounds = 40;
  for (int round = 0; round < rounds; ++round) {
    const int shown = std::uniform_int_distribution<int>(1, 88)(random);
    const int microseconds = std::uniform_int_distribution<int>(0, 5000)(random);
    char delay[32];
    std::snprintf(delay, sizeof delay, "0.%06d", microseconds);
    SCOPED_TRACE("killed " + std::string(delay) + " s after " + std::to_string(shown) +
                 " files were shown");
    const int status =
        RunChild(AfterFilesShown(shown) + "; sleep " + delay + "; kill -9 $child 2>/dev/null");
    if (status == 137)
      ++killed;
    else
      EXPECT_EQ(status, 0) << FileBytes(Folder + "/out");
    StoppedRestore stopped;
    CheckTarget(status == 0, stopped);
    if (status == 137 && stopped.Restored < static_cast<int>(Files.size()))
      ++midway;
    someRestored += stopped.Restored > 0 && stopped.AsBefore > 0 ? 1 : 0;
    withFindings += stopped.Findings > 0 ? 1 : 0;
  }
  std::cout << "of " << rounds << " runs " << killed << " were killed, " << midway
            << " before the set was restored whole, " << someRestored
            << " with some files restored and some not, " << withFindings
            << " with findings on the target\n";
  EXPECT_GE(midway, rounds / 2) << "most kills come in the middle of the set";
  EXPECT_GT(someRestored, 0);
}

// The run in-process with the target's writes logged, then stopped before
// 40 records of the log: as crashes of the host, and at every fourth point
// as a stop of the process.
TEST_F(RestoreStop, HostCrashAtPointsOfTheWritesLeavesEachFileOldOrNew) {
  std::ofstream(TargetImage(), std::ios::binary | std::ios::trunc) << Pristine;
  ResetDrives();
  EnableDriveWriting();
  MapDrive('C', TargetImage());
  MapDisketteBox('A', Box);
  StartVolumeWriteLog(true);
  const DosRun run = RunDosLine("RESTORE A: C:\\*.* /S", "xxxxxxxxxx");
  std::vector<VolumeWriteRecord> log = TakeVolumeWriteLog();
  ResetDrives();
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  ASSERT_FALSE(log.empty());
  for (const VolumeWriteRecord& record : log)
    ASSERT_EQ(record.Path, TargetImage()) << "only the target is written";

  std::mt19937 random(20270105);
  const std::vector<std::size_t> cuts = CutsWorthTrying(log, 40);
  int midway = 0;
  int someRestored = 0;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    const bool processStop = i % 4 == 3;
    SCOPED_TRACE(std::string(processStop ? "stopped" : "crashed") + " before record " +
                 std::to_string(cuts[i]) + " of " + std::to_string(log.size()));
    const StoppedBlocks blocks =
        BlocksAfterStop({{TargetImage(), Pristine}}, log, cuts[i],
                        processStop ? CrashKind::ProcessStop : CrashKind::HostCrash, random);
    const auto written = blocks.find(TargetImage());
    std::ofstream(TargetImage(), std::ios::binary | std::ios::trunc)
        << (written != blocks.end() ? ImageWithBlocks(Pristine, written->second) : Pristine);
    StoppedRestore stopped;
    CheckTarget(cuts[i] == log.size() && processStop, stopped);
    midway += stopped.Restored < static_cast<int>(Files.size()) ? 1 : 0;
    someRestored += stopped.Restored > 0 && stopped.AsBefore > 0 ? 1 : 0;
  }
  std::cout << "of " << cuts.size() << " stops in " << log.size() << " records, " << midway
            << " before the set was restored whole, " << someRestored
            << " with some files restored and some not\n";
  EXPECT_GE(cuts.size(), 40u);
  EXPECT_GE(midway, static_cast<int>(cuts.size()) / 2);
  EXPECT_GT(someRestored, 0);
}

}  // namespace
