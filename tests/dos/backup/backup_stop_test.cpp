// BACKUP stopped from outside: the real stashfix-dos run as a child over a
// source of 90 files that fills three diskettes of a box. Killed with
// SIGKILL at random moments, it leaves a source image that differs from
// before only in the archive bits of files wholly in the set, diskette
// images that fsck.fat -n finds nothing wrong with but lost clusters, and a
// set whose every recorded part reads back as the source's bytes and whose
// last diskette is marked last. A crash of the host, made from the writes of
// a run in-process cut at points of its log, leaves the same. Ended by
// SIGTERM, it closes the diskette in the drive as the set's last, writes
// nothing more, and ends with exit code 3.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>

#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "platform/fat/volume_file.h"
#include "tests/dos/sets/backup_checks.h"
#include "tests/support/dos_runs.h"
#include "tests/support/fat_write_pattern.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/host_crash.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// What fsck.fat may say of a diskette stopped at any moment: lost clusters,
// FATs a step apart, and BACKUP.nnn stopped while it grew, its chain one
// step longer than its size (the link and the size are in different
// sectors), which fsck cuts back to the size recorded, the file as it was.
bool AllowedAfterAStop(const std::string& line) {
  static const std::vector<std::regex> allowed{
      std::regex(R"(Reclaimed [0-9]+ unused clusters? \([0-9]+ bytes\)\.)"),
      std::regex(R"(FATs differ but appear to be intact\.)"),
      std::regex(R"(  Using first FAT\.)"),
      std::regex(R"(Leaving filesystem unchanged\.)"),
      std::regex(R"(/BACKUP\.[0-9]{3})"),
      std::regex(R"(  File size is [0-9]+ bytes, cluster chain length is > [0-9]+ bytes\.)"),
      std::regex(R"(  Truncating file to [0-9]+ bytes\.)"),
  };
  for (const std::regex& pattern : allowed) {
    if (std::regex_match(line, pattern))
      return true;
  }
  return false;
}

bool StartsBlank(const std::string& bytes) {
  return bytes.size() >= 512 && bytes.find_first_not_of('\0') >= 512;
}

// What a check of a stopped backup found.
struct StoppedSet {
  std::set<std::string> Complete;  // files whose last part is in the set
  std::set<std::string> Cleared;   // files whose archive bit was cleared
  int Diskettes = 0;
  int Findings = 0;  // fsck.fat's findings, all of them allowed
};

class BackupStop : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = ScratchFolder();
    PristineImage = Folder + "/pristine.img";
    const std::string tree = Folder + "/tree";
    for (int i = 0; i < 90; ++i) {
      char directory[8];
      char name[16];
      std::snprintf(directory, sizeof directory, "D%d", i % 3 + 1);
      std::snprintf(name, sizeof name, "F%02d.DAT", i);
      // From nothing to about 100 KB.
      const std::size_t size = static_cast<std::size_t>((i * 7919) % 97 * 1024 + i % 5);
      std::filesystem::create_directories(tree + "/" + directory);
      Files[std::string(directory) + "\\" + name] = PatternBytes(size, i + 1);
      std::ofstream(tree + "/" + directory + "/" + name, std::ios::binary)
          << Files[std::string(directory) + "\\" + name];
    }
    ASSERT_EQ(RunCommand("mkfs.fat -C -F 16 -n STOPPED '" + PristineImage + "' 16384"), 0);
    ASSERT_EQ(RunCommand("mcopy -s -i '" + PristineImage + "' '" + tree + "/D1' '" + tree +
                         "/D2' '" + tree + "/D3' ::/"),
              0);
    Pristine = FileBytes(PristineImage);
    for (const auto& [path, bytes] : Files)
      Entries[path] = FileEntryAt(PristineImage, Pristine, path);
  }

  // Runs BACKUP C:\*.* A: /S in a child over a fresh copy of the source and
  // an empty box, with keys for every prompt waiting, and stops it as ending
  // says (shell commands that can use $child); returns its exit status.
  int RunChild(const std::string& ending) {
    std::filesystem::remove_all(BoxFolder());
    std::filesystem::copy_file(PristineImage, SourceImage(),
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(Folder + "/keys") << "xxxxxxxxxx";
    std::remove((Folder + "/status").c_str());
    const std::string command =
        "cd '" + Folder + "' || exit 1; '" STASHFIX_DOS_BINARY "' --drive 'C=" + SourceImage() +
        "' --diskettes 'A=" + BoxFolder() +
        "' /C 'BACKUP C:\\*.* A: /S' <keys >out 2>err & child=$!; " + ending +
        "; wait $child; echo $? >'" + Folder + "/status'";
    RunCommand(command);
    const std::string status = FileBytes(Folder + "/status");
    return status.empty() ? -1 : std::stoi(status);
  }

  std::string SourceImage() const { return Folder + "/source.img"; }
  std::string BoxFolder() const { return Folder + "/box"; }

  // Checks what a stopped backup left: the diskettes, the set, the source.
  void CheckStopped(bool closedProperly, StoppedSet& found) {
    found = StoppedSet{};
    // Killed before it mapped its drives, it made no box.
    if (!std::filesystem::exists(BoxFolder()))
      std::filesystem::create_directories(BoxFolder());
    for (const auto& entry : std::filesystem::directory_iterator(BoxFolder())) {
      const std::string image = entry.path().string();
      if (StartsBlank(FileBytes(image)))
        continue;  // a new diskette not yet formatted
      const FsckReport report = RunFsck(image);
      std::string recordedSize;
      for (const std::string& line : report.Findings) {
        EXPECT_TRUE(AllowedAfterAStop(line) && !closedProperly) << image << ":\n" << report.Output;
        // A chain cut back keeps every byte the entry's size holds.
        std::smatch size;
        if (std::regex_match(line, size, std::regex(R"(  File size is ([0-9]+) bytes,.*)")))
          recordedSize = size[1];
        if (std::regex_match(line, size, std::regex(R"(  Truncating file to ([0-9]+) bytes\.)"))) {
          EXPECT_EQ(size[1], recordedSize) << image << ":\n" << report.Output;
        }
        ++found.Findings;
      }
    }
    // The set is read as RESTORE reads it: diskette 1, 2, ... up to the first
    // one marked last. A stop while the next one is begun leaves it after
    // that, its CONTROL.nnn not yet written whole, or holding only its header.
    const std::vector<SetDisketteImage> diskettes = SetDiskettesOf(BoxFolder());
    std::size_t end = 0;
    while (end < diskettes.size() && diskettes[end].Control.Read &&
           diskettes[end].Control.LastMark != 0xFF) {
      ++end;
    }
    if (end < diskettes.size())
      ++end;
    if (end < diskettes.size()) {
      const SetDisketteImage& begun = diskettes[end];
      EXPECT_EQ(end + 1, diskettes.size()) << "one diskette at most is begun after the last";
      EXPECT_TRUE(!closedProperly && begun.Sequence == static_cast<int>(end + 1) &&
                  (begun.Control.Problem == "shorter than the header" ||
                   (begun.Control.Read && begun.Control.Blocks.empty())))
          << begun.Image << ": " << begun.Control.Problem;
    }
    EXPECT_EQ(end == 0, diskettes.empty()) << "a set ends on a diskette marked last";
    const std::vector<SetDisketteImage> set(diskettes.begin(),
                                            diskettes.begin() + static_cast<std::ptrdiff_t>(end));
    found.Diskettes = static_cast<int>(set.size());
    // Each file's parts in order, each as the source's bytes at its place.
    std::map<std::string, std::pair<unsigned, std::size_t>> progress;  // next part, bytes so far
    for (std::size_t d = 0; d < set.size(); ++d) {
      const SetDisketteImage& diskette = set[d];
      EXPECT_TRUE(diskette.Control.Read) << diskette.Image << ": " << diskette.Control.Problem;
      EXPECT_EQ(diskette.Sequence, static_cast<int>(d + 1)) << diskette.Image;
      EXPECT_EQ(diskette.Control.Sequence, d + 1);
      EXPECT_EQ(diskette.Control.LastMark, d + 1 == set.size() ? 0xFFu : 0x00u) << diskette.Image;
      if (d + 1 == set.size() && closedProperly) {
        const std::string name = "CONTROL.00" + std::to_string(diskette.Sequence);
        EXPECT_EQ(DisketteAttributes(diskette.Image, name), 0x21u);
      }
      for (const ControlBlock& block : diskette.Control.Blocks) {
        for (const ControlRecord& record : block.Records) {
          const std::string path = block.Path + "\\" + record.Name;
          SCOPED_TRACE(path + " part " + std::to_string(record.Part));
          ASSERT_EQ(Files.count(path), 1u);
          const std::string& bytes = Files.at(path);
          auto& [part, done] = progress[path];
          EXPECT_EQ(record.Part, part + 1);
          EXPECT_EQ(record.FileSize, bytes.size());
          ASSERT_LE(record.Offset + std::size_t{record.PartLength}, diskette.Data.size());
          ASSERT_LE(done + record.PartLength, bytes.size());
          EXPECT_TRUE(diskette.Data.compare(record.Offset, record.PartLength, bytes, done,
                                            record.PartLength) == 0);
          part = record.Part;
          done += record.PartLength;
          if ((record.Flags & 0x01) != 0) {
            EXPECT_EQ(record.Flags, 0x03u);
            EXPECT_EQ(done, bytes.size());
            found.Complete.insert(path);
          } else {
            EXPECT_EQ(record.Flags, 0x02u);
          }
        }
      }
    }
    // The source: only archive bits, and only of files wholly in the set.
    std::map<std::string, std::size_t> complete;
    for (const std::string& path : found.Complete)
      complete[path] = Entries.at(path);
    EXPECT_TRUE(
        ArchiveBitsClearedAmong(Pristine, FileBytes(SourceImage()), complete, found.Cleared));
    const FsckReport sourceCheck = RunFsck(SourceImage());
    EXPECT_TRUE(sourceCheck.Status == 0 && sourceCheck.Findings.empty()) << sourceCheck.Output;
  }

  std::string Folder;
  std::string PristineImage;
  std::string Pristine;
  std::map<std::string, std::string> Files;
  std::map<std::string, std::size_t> Entries;
};

// Shell commands that wait until the child has shown count files (or ended).
std::string AfterFilesShown(int count) {
  return "while [ \"$(cat out 2>/dev/null | grep -c '^\\\\')\" -lt " + std::to_string(count) +
         " ] && kill -0 $child 2>/dev/null; do sleep 0.001; done";
}

TEST_F(BackupStop, KilledAtRandomMomentsDamagesNothing) {
  ASSERT_EQ(RunChild("true"), 0) << FileBytes(Folder + "/out");
  StoppedSet whole;
  CheckStopped(true, whole);
  EXPECT_EQ(whole.Complete.size(), Files.size());
  EXPECT_EQ(whole.Cleared.size(), Files.size());
  ASSERT_GE(whole.Diskettes, 3);

  // Each kill comes a random while after a random file was shown.
  std::mt19937 random(19930610);
  int killed = 0;
  int midway = 0;
  int withCleared = 0;
  int severalDiskettes = 0;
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
    StoppedSet stopped;
    CheckStopped(status == 0, stopped);
    if (status == 137 && stopped.Complete.size() < Files.size())
      ++midway;
    withCleared += stopped.Cleared.empty() ? 0 : 1;
    severalDiskettes += stopped.Diskettes > 1 ? 1 : 0;
    withFindings += stopped.Findings > 0 ? 1 : 0;
  }
  std::cout << "of " << rounds << " runs " << killed << " were killed, " << midway
            << " before the set was whole, " << withCleared << " with archive bits cleared, "
            << severalDiskettes << " on more than one diskette, " << withFindings
            << " with lost clusters on a diskette\n";
  EXPECT_GE(midway, rounds / 2) << "most kills come in the middle of the set";
}

std::string FileNameOf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// The run in-process with its writes logged, then stopped before 40 records
// of the log (those around each flush first, then others spread evenly): as
// crashes of the host, and at every fourth point as a stop of the process.
// The source and the diskettes are made as the stop leaves them (a
// diskette of the box with no write yet is not there), and checked as
// after a kill.
TEST_F(BackupStop, HostCrashAtPointsOfTheWritesDamagesNothing) {
  std::filesystem::copy_file(PristineImage, SourceImage(),
                             std::filesystem::copy_options::overwrite_existing);
  ResetDrives();
  EnableDriveWriting();
  MapDrive('C', SourceImage());
  MapDisketteBox('A', BoxFolder());
  StartVolumeWriteLog(true);
  const DosRun run = RunDosLine("BACKUP C:\\*.* A: /S", "xxxxxxxxxx");
  const std::vector<VolumeWriteRecord> log = TakeVolumeWriteLog();
  ResetDrives();
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  // The log's image paths by file name; the box's images as the run left them.
  std::map<std::string, std::string> logPaths;
  for (const VolumeWriteRecord& record : log)
    logPaths[FileNameOf(record.Path)] = record.Path;
  ASSERT_EQ(logPaths.count("source.img"), 1u);
  std::map<std::string, std::size_t> diskettes;
  for (const auto& entry : std::filesystem::directory_iterator(BoxFolder()))
    diskettes[entry.path().filename().string()] = std::filesystem::file_size(entry.path());
  ASSERT_GE(diskettes.size(), 3u);

  std::mt19937 random(20270104);
  const std::vector<std::size_t> cuts = CutsWorthTrying(log, 40);
  int midway = 0;
  int withCleared = 0;
  int severalDiskettes = 0;
  int withFindings = 0;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    const bool processStop = i % 4 == 3;
    SCOPED_TRACE(std::string(processStop ? "stopped" : "crashed") + " before record " +
                 std::to_string(cuts[i]) + " of " + std::to_string(log.size()));
    StoppedBlocks blocks =
        BlocksAfterStop({{logPaths["source.img"], Pristine}}, log, cuts[i],
                        processStop ? CrashKind::ProcessStop : CrashKind::HostCrash, random);
    std::ofstream(SourceImage(), std::ios::binary | std::ios::trunc)
        << ImageWithBlocks(Pristine, blocks[logPaths["source.img"]]);
    std::filesystem::remove_all(BoxFolder());
    std::filesystem::create_directories(BoxFolder());
    for (const auto& [name, size] : diskettes) {
      const auto written = blocks.find(logPaths[name]);
      if (logPaths.count(name) == 0 || written == blocks.end())
        continue;
      std::ofstream(BoxFolder() + "/" + name, std::ios::binary)
          << ImageWithBlocks(std::string(size, '\0'), written->second);
    }
    StoppedSet stopped;
    CheckStopped(cuts[i] == log.size() && processStop, stopped);
    if (stopped.Complete.size() < Files.size())
      ++midway;
    withCleared += stopped.Cleared.empty() ? 0 : 1;
    severalDiskettes += stopped.Diskettes > 1 ? 1 : 0;
    withFindings += stopped.Findings > 0 ? 1 : 0;
  }
  std::cout << "of " << cuts.size() << " stops in " << log.size() << " records, " << midway
            << " before the set was whole, " << withCleared << " with archive bits cleared, "
            << severalDiskettes << " on more than one diskette, " << withFindings
            << " with findings on a diskette\n";
  EXPECT_GE(cuts.size(), 40u);
  EXPECT_GE(midway, static_cast<int>(cuts.size()) / 2);
  EXPECT_GT(withCleared, 0);
}

TEST_F(BackupStop, SigtermClosesTheDisketteAsTheLast) {
  // Stopped once ten files are shown, in the middle of the first diskette.
  const int status = RunChild(AfterFilesShown(10) + "; kill -TERM $child");
  const std::string out = FileBytes(Folder + "/out");
  EXPECT_EQ(status, 3) << out;
  StoppedSet stopped;
  CheckStopped(true, stopped);
  EXPECT_EQ(stopped.Findings, 0);
  EXPECT_GE(stopped.Complete.size(), 9u);
  EXPECT_LT(stopped.Complete.size(), Files.size());
  EXPECT_EQ(stopped.Cleared, stopped.Complete) << "every file on the diskettes loses its bit";
  EXPECT_EQ(out.find("^C"), std::string::npos) << "nothing is written after the stop";
}

}  // namespace
