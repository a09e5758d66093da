// Stops at any moment leave at worst lost clusters: each operation is
// stopped after each of its writes in turn (the write limit fails the next
// one as a full host disk would), and a child writing large files is killed
// with SIGKILL at random moments. Afterwards fsck.fat -n finds nothing but
// lost clusters, the second FAT a step behind the first and an FSInfo count
// not yet known; every file that was there before reads back unchanged.
// Appending to a file, cutting it short and changing the label have a
// window of their own, shown here with what fsck.fat says in it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "platform/core/clock.h"
#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "platform/fat/volume_file.h"
#include "tests/platform/fat/fat_raw_layout.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/host_crash.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// What fsck.fat may say after any stop.
const std::vector<std::regex>& AlwaysAllowed() {
  static const std::vector<std::regex> allowed{
      std::regex(R"(Reclaimed [0-9]+ unused clusters? \([0-9]+ bytes\)\.)"),
      std::regex(R"(FATs differ but appear to be intact\.)"),
      std::regex(R"(  Using first FAT\.)"),
      std::regex(R"(Free cluster summary uninitialized \(should be [0-9]+\))"),
      std::regex(R"(Leaving filesystem unchanged\.)"),
  };
  return allowed;
}

// A finding with its numbers left out, to count the kinds seen.
std::string KindOf(const std::string& line) {
  return std::regex_replace(line, std::regex("[0-9]+"), "N");
}

bool MatchesAny(const std::string& line, const std::vector<std::regex>& patterns) {
  for (const std::regex& pattern : patterns) {
    if (std::regex_match(line, pattern))
      return true;
  }
  return false;
}

// An operation to stop, what it may leave of the files it touches, and what
// fsck.fat may say in its own window.
struct StoppedOperation {
  std::string What;
  std::function<void()> Prepare;  // run once on the volume before
  std::function<void()> Run;
  // The contents a touched file may have after a stop (nullopt: absent).
  std::map<std::string, std::vector<std::optional<std::string>>> Touched;
  std::vector<std::regex> Window;
};

std::vector<StoppedOperation> StoppedOperations(const std::string& oldText) {
  const std::vector<std::regex> chainWindow{
      std::regex(R"(/OLD\.TXT)"),
      std::regex(R"(  File size is [0-9]+ bytes, cluster chain length is > [0-9]+ bytes\.)"),
      std::regex(R"(  Truncating file to [0-9]+ bytes\.)"),
  };
  const std::vector<std::regex> labelWindow{
      std::regex(
          R"(Volume label 'WRITER' stored in root directory and label 'BACKUP  001' stored in boot sector and different\.|Volume label 'BACKUP  001' stored in root directory and label 'WRITER' stored in boot sector and different\.)"),
      std::regex(R"(  Auto-copying volume label from root directory to boot sector\.)"),
      std::regex(R"(There are differences between boot sector and its backup\.)"),
      std::regex(R"(This is mostly harmless\. Differences: \(offset:original/backup\))"),
      std::regex(R"(  [0-9a-f:/, ]+)"),
      std::regex(R"(  Not automatically fixing this\.)"),
  };
  const std::string added = PatternBytes(3000, 11);
  const std::string fresh = PatternBytes(20000, 12);
  const std::string replacement = PatternBytes(9000, 13);
  std::vector<StoppedOperation> operations{
      {"a new file of many clusters",
       nullptr,
       [fresh] { PutDosFile("C:\\OLDDIR\\NEW.DAT", fresh); },
       {{"\\OLDDIR\\NEW.DAT", {std::nullopt, "", fresh}}},
       {}},
      {"a file replaced",
       nullptr,
       [replacement] { PutDosFile("C:\\OLD.TXT", replacement); },
       {{"\\OLD.TXT", {oldText, replacement}}},
       {}},
      {"appended to within its last cluster",
       nullptr,
       [] {
         const int handle = OpenFile("C:\\OLDDIR\\SMALL", FileAccess::ReadWrite);
         SeekFile(handle, 0, SeekOrigin::End);
         WriteFile(handle, BytesOf("more"), 4);
         CloseFile(handle);
       },
       {{"\\OLDDIR\\SMALL", {"x", "xmore"}}},
       {}},
      {"appended to across clusters",
       nullptr,
       [added] {
         const int handle = OpenFile("C:\\OLD.TXT", FileAccess::ReadWrite);
         SeekFile(handle, 0, SeekOrigin::End);
         WriteFile(handle, BytesOf(added), added.size());
         CloseFile(handle);
       },
       {{"\\OLD.TXT", {oldText, oldText + added}}},
       chainWindow},
      {"cut short",
       nullptr,
       [] {
         const int handle = OpenFile("C:\\OLD.TXT", FileAccess::Write);
         SeekFile(handle, 1000, SeekOrigin::Start);
         WriteFile(handle, nullptr, 0);
         CloseFile(handle);
       },
       {{"\\OLD.TXT", {oldText, oldText.substr(0, 1000)}}},
       chainWindow},
      {"cut to nothing",
       nullptr,
       [] {
         const int handle = OpenFile("C:\\OLD.TXT", FileAccess::Write);
         WriteFile(handle, nullptr, 0);
         CloseFile(handle);
       },
       {{"\\OLD.TXT", {oldText, ""}}},
       {}},
      {"a file with a long name deleted",
       nullptr,
       [] { DeleteFile("C:\\OLDDIR\\ALONGF~1.TEX"); },
       {{"\\OLDDIR\\ALONGF~1.TEX", {std::nullopt, "a file with a long name\n"}}},
       {}},
      {"a directory made", nullptr, [] { MakeDirectory("C:\\OLDDIR\\MADE"); }, {}, {}},
      // A long name's pieces and its entry in one write: both or neither.
      {"a file with a long name made",
       nullptr,
       [fresh] {
         const LongNamedFile made =
             CreateLongNamedFile("C:\\OLDDIR", "ANEWLO~1.TXT", "A new long file name.txt");
         WriteFile(made.Handle, BytesOf(fresh), fresh.size());
         CloseFile(made.Handle);
       },
       {{"\\OLDDIR\\ANEWLO~1.TXT", {std::nullopt, "", fresh}}},
       {}},
      {"a directory with a long name made",
       nullptr,
       [] { MakeLongNamedDirectory("C:\\", "REPORT~1", "Reports of the year 2026"); },
       {},
       {}},
      {"a directory grown by a cluster",
       [] {
         for (int i = 0; i < 14; ++i)
           PutDosFile("C:\\OLDDIR\\INNER\\F" + std::to_string(i), "f");
       },
       [] { PutDosFile("C:\\OLDDIR\\INNER\\LAST", "last"); },
       {{"\\OLDDIR\\INNER\\LAST", {std::nullopt, "", "last"}}},
       {}},
      {"a directory removed",
       [] { MakeDirectory("C:\\OLDDIR\\INNER\\GONE"); },
       [] { RemoveDirectory("C:\\OLDDIR\\INNER\\GONE"); },
       {},
       {}},
      {"an attribute changed",
       nullptr,
       [] { SetAttributes("C:\\OLD.TXT", 0x21); },
       {{"\\OLD.TXT", {oldText}}},
       {}},
      {"the label set", nullptr, [] { SetVolumeLabel('C', "BACKUP.001"); }, {}, labelWindow},
  };
  return operations;
}

// Runs operation on base, stopped after `writes` writes; returns whether it
// ran to its end, and the image it left.
bool RunStopped(const StoppedOperation& operation, const std::string& base, std::uint64_t writes,
                std::string& image) {
  ResetDrives();
  EnableDriveWriting();
  MapDriveImage('C', base);
  SelectDrive('C');
  SetVolumeWriteLimit(writes);
  bool completed = true;
  try {
    operation.Run();
  } catch (const DosError& error) {
    completed = false;
    EXPECT_EQ(error.Number, DiskFullError) << error.Place << ": " << error.Message;
  }
  SetVolumeWriteLimit(UINT64_MAX);
  image = MappedImageBytes('C').Bytes;
  ResetDrives();
  return completed;
}

// Checks what a stop left in image: fsck.fat says only what any stop may
// say, or what the operation's window allows (noted in windowSaid); each
// file the operation does not touch is as in prepared, each one it touches
// as it allows. when says when the stop came, for messages. Returns what
// fsck.fat said.
FsckReport CheckStoppedImage(const StoppedOperation& operation, const std::string& image,
                             const std::map<std::string, MtoolsItem>& prepared,
                             const std::string& when, std::set<std::string>& windowSaid,
                             std::map<std::string, int>& allowedSeen) {
  const FsckReport report = RunFsck(image);
  for (const std::string& line : report.Findings) {
    if (MatchesAny(line, AlwaysAllowed())) {
      ++allowedSeen[KindOf(line)];
      continue;
    }
    if (MatchesAny(line, operation.Window)) {
      windowSaid.insert(line);
      continue;
    }
    ADD_FAILURE() << "stopped " << when << ", fsck.fat -n said:\n" << report.Output;
    break;
  }
  const std::map<std::string, MtoolsItem> tree = MtoolsTree(image);
  for (const auto& [path, item] : prepared) {
    if (operation.Touched.count(path) != 0 || item.Directory)
      continue;
    [&tree, &when](const std::string& kept, const MtoolsItem& was) {
      ASSERT_TRUE(tree.count(kept)) << kept << " is gone " << when;
      EXPECT_TRUE(tree.at(kept).Bytes == was.Bytes) << kept << " changed " << when;
      EXPECT_EQ(tree.at(kept).Entry.Attributes, was.Entry.Attributes) << kept;
    }(path, item);
  }
  for (const auto& [path, contents] : operation.Touched) {
    const std::optional<std::string> found =
        tree.count(path) != 0 ? std::optional<std::string>(tree.at(path).Bytes) : std::nullopt;
    EXPECT_NE(std::find(contents.begin(), contents.end(), found), contents.end())
        << path << " " << when << " holds "
        << (found ? std::to_string(found->size()) + " bytes" : "nothing");
  }
  return report;
}

class StopTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDateAndTime(6, 1, 2024, TimeOfDay{10, 20, 30, 0}); }
  void TearDown() override { SetVolumeWriteLimit(UINT64_MAX); }

  void StopEveryOperationAfterEachWrite(const WriteTestVolume& volume) {
    const std::string folder = ScratchFolder();
    const std::string made = folder + "/made.img";
    MakeWriteTestVolume(volume, made, true);
    const std::map<std::string, MtoolsItem> before = MtoolsTree(made);
    StopAfterEachWrite(volume.Name, FileBytes(made),
                       StoppedOperations(before.at("\\OLD.TXT").Bytes));
  }

  // Each operation run on pristine again and again, stopped one write later
  // each time, until it runs to its end.
  void StopAfterEachWrite(const std::string& name, const std::string& pristine,
                          const std::vector<StoppedOperation>& operations) {
    const std::string stopped = ScratchFolder() + "/stopped.img";
    std::map<std::string, int> allowedSeen;
    for (const StoppedOperation& operation : operations) {
      SCOPED_TRACE(name + ": " + operation.What);
      std::string base = pristine;
      if (operation.Prepare) {
        ResetDrives();
        EnableDriveWriting();
        MapDriveImage('C', base);
        operation.Prepare();
        base = MappedImageBytes('C').Bytes;
      }
      WriteSparseImage(stopped, base);
      const std::map<std::string, MtoolsItem> prepared = MtoolsTree(stopped);
      std::set<std::string> windowSaid;
      std::uint64_t writes = 0;
      for (;; ++writes) {
        ASSERT_LT(writes, 500u) << "the operation never ends";
        std::string image;
        const bool completed = RunStopped(operation, base, writes, image);
        WriteSparseImage(stopped, image);
        const FsckReport report = CheckStoppedImage(operation, stopped, prepared,
                                                    "after " + std::to_string(writes) + " writes",
                                                    windowSaid, allowedSeen);
        if (::testing::Test::HasFatalFailure())
          return;
        if (completed) {
          EXPECT_TRUE(report.Findings.empty()) << report.Output;
          break;
        }
      }
      // What a stop in the window leaves, as the closing note quotes it.
      std::cout << name << ", " << operation.What << ": " << writes << " writes";
      for (const std::string& line : windowSaid)
        std::cout << "\n    window: " << line;
      std::cout << "\n";
      if (!operation.Window.empty()) {
        EXPECT_FALSE(windowSaid.empty()) << "the window was expected to show";
      }
    }
    for (const auto& [kind, count] : allowedSeen)
      std::cout << name << ", after a stop (" << count << " times): " << kind << "\n";
  }
  // Each operation run in a group commit on an image file, its writes
  // logged with their bytes, then stopped before each record of the log in
  // turn: as a stop of the process (every write before it on the image) and
  // as two crashes of the host (each block written since the image's last
  // flush holding some of its writes). The same checks as a stop of an
  // operation outside a group; the group's flushes come between its data
  // and the entries that reach them, so a crash finds no more.
  void CrashEveryGroupedOperation(const WriteTestVolume& volume) {
    const std::string folder = ScratchFolder();
    const std::string made = folder + "/made.img";
    MakeWriteTestVolume(volume, made, true);
    const std::map<std::string, MtoolsItem> before = MtoolsTree(made);
    const std::string pristine = FileBytes(made);
    const std::string written = folder + "/written.img";
    const std::string stopped = folder + "/stopped.img";
    std::mt19937 random(static_cast<std::uint32_t>(volume.FatBits));
    std::map<std::string, int> allowedSeen;
    int stops = 0;
    for (const StoppedOperation& operation : StoppedOperations(before.at("\\OLD.TXT").Bytes)) {
      SCOPED_TRACE(volume.Name + " in a group: " + operation.What);
      std::string base = pristine;
      if (operation.Prepare) {
        ResetDrives();
        EnableDriveWriting();
        MapDriveImage('C', base);
        operation.Prepare();
        base = MappedImageBytes('C').Bytes;
      }
      WriteSparseImage(written, base);
      const std::map<std::string, MtoolsItem> prepared = MtoolsTree(written);
      ResetDrives();
      EnableDriveWriting();
      MapDrive('C', written);
      SelectDrive('C');
      StartVolumeWriteLog(true);
      BeginDriveWriteGroup('C');
      operation.Run();
      EndDriveWriteGroup('C');
      const std::vector<VolumeWriteRecord> log = TakeVolumeWriteLog();
      ResetDrives();
      // The images after a stop differ from base only in the blocks the log
      // writes: only those are written into a copy of base, and compared.
      WriteSparseImage(stopped, base);
      const std::map<std::uint64_t, std::string> unwritten = BlocksAfterStop(
          {{written, base}}, log, log.size(), CrashKind::HostCrash, random)[written];
      std::set<std::string> windowSaid;
      std::set<std::map<std::uint64_t, std::string>> imagesSeen;
      for (std::size_t cut = 0; cut <= log.size(); ++cut) {
        for (int draw = 0; draw < 3; ++draw) {
          const CrashKind kind = draw == 0 ? CrashKind::ProcessStop : CrashKind::HostCrash;
          std::map<std::uint64_t, std::string> blocks =
              BlocksAfterStop({{written, base}}, log, cut, kind, random)[written];
          // Every block the log writes, as base holds it where the stop left it so.
          for (const auto& [block, bytes] : unwritten) {
            if (blocks.count(block) == 0)
              blocks[block] =
                  base.substr(static_cast<std::size_t>(block * AtomicWriteBytes), AtomicWriteBytes);
          }
          if (!imagesSeen.insert(blocks).second)
            continue;
          WriteBlocksInto(stopped, blocks);
          const std::string when = std::string(draw == 0 ? "as a process" : "by a host crash") +
                                   " before record " + std::to_string(cut) + " of " +
                                   std::to_string(log.size());
          const FsckReport report =
              CheckStoppedImage(operation, stopped, prepared, when, windowSaid, allowedSeen);
          if (::testing::Test::HasFatalFailure())
            return;
          if (cut == log.size() && kind == CrashKind::ProcessStop) {
            EXPECT_TRUE(report.Findings.empty()) << report.Output;
          }
          ++stops;
        }
      }
      std::cout << volume.Name << " in a group, " << operation.What << ": " << log.size()
                << " records, " << imagesSeen.size() << " images after a stop";
      for (const std::string& line : windowSaid)
        std::cout << "\n    window: " << line;
      std::cout << "\n";
    }
    for (const auto& [kind, count] : allowedSeen)
      std::cout << volume.Name << " in a group, after a stop (" << count << " times): " << kind
                << "\n";
    EXPECT_GT(stops, 0);
  }
};

// The same on each of FAT12, FAT16 and FAT32 (WriteTestVolumes()).
class StopOnEveryFatType : public StopTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(StopOnEveryFatType, EveryWrite) {
  StopEveryOperationAfterEachWrite(WriteTestVolumes()[GetParam()]);
}

TEST_P(StopOnEveryFatType, GroupedStoppedAndCrashed) {
  CrashEveryGroupedOperation(WriteTestVolumes()[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(EveryFatType, StopOnEveryFatType, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<std::size_t>& type) {
                           return WriteTestVolumes()[type.param].Name;
                         });

// On a 1.44 MB diskette the FAT12 entry of cluster 2389 has its two bytes
// on both sides of a 4096-byte block of the image. The writer never
// allocates that cluster, but a file mtools wrote may run through it; its
// entry is then changed in two writes, and a stop between them must leave
// nothing worse than lost clusters.
TEST_F(StopTest, Fat12EntryAcrossABlock) {
  const std::string folder = ScratchFolder();
  const std::string made = folder + "/made.img";
  MakeWriteTestVolume(WriteTestVolumes()[0], made, true);
  const std::string big = PatternBytes(1300000, 77);
  std::ofstream(folder + "/big", std::ios::binary) << big;
  ASSERT_EQ(RunCommand("mcopy -i '" + made + "' '" + folder + "/big' ::/BIGOLD.DAT"), 0);
  const std::string pristine = FileBytes(made);
  const Layout layout = LayoutOf(pristine);
  const std::uint32_t first =
      FirstCluster(pristine, layout, EntryOffset(pristine, layout, 0, "BIGOLD  DAT"));
  ASSERT_LT(first, 2389u);
  ASSERT_EQ(FatEntryOf(pristine, layout, 2389), 2390u) << "the file does not run through 2389";
  // Cut so that 2389 becomes the last cluster, freeing the rest, or so that
  // 2388 does, freeing 2389 with the rest; and the whole file deleted.
  const auto cutAt = [](std::uint32_t bytes) {
    return [bytes] {
      const int handle = OpenFile("C:\\BIGOLD.DAT", FileAccess::Write);
      SeekFile(handle, bytes, SeekOrigin::Start);
      WriteFile(handle, nullptr, 0);
      CloseFile(handle);
    };
  };
  const std::uint32_t upTo2389 = (2389 - first + 1) * 512 - 100;
  const std::uint32_t upTo2388 = (2388 - first + 1) * 512 - 100;
  const std::vector<std::regex> cutWindow{
      std::regex(R"(/BIGOLD\.DAT)"),
      std::regex(R"(  File size is [0-9]+ bytes, cluster chain length is > [0-9]+ bytes\.)"),
      std::regex(R"(  Truncating file to [0-9]+ bytes\.)"),
  };
  const std::vector<StoppedOperation> operations{
      {"cut to end at cluster 2389",
       nullptr,
       cutAt(upTo2389),
       {{"\\BIGOLD.DAT", {big, big.substr(0, upTo2389)}}},
       cutWindow},
      {"cut to end before cluster 2389",
       nullptr,
       cutAt(upTo2388),
       {{"\\BIGOLD.DAT", {big, big.substr(0, upTo2388)}}},
       cutWindow},
      {"a file through cluster 2389 deleted",
       nullptr,
       [] { DeleteFile("C:\\BIGOLD.DAT"); },
       {{"\\BIGOLD.DAT", {std::nullopt, big}}},
       {}},
  };
  StopAfterEachWrite("FAT12 across a block", pristine, operations);
}

// A long name whose run of slots cannot lie in one block: the FAT12
// diskette's root is filled but for nine slots across its block boundary
// at slot 80, and a name of five pieces (six slots) must cross it. Its
// pieces are written before its entry, so a stop between them leaves
// pieces without an entry, which fsck.fat deletes; never an entry with
// part of its name.
TEST_F(StopTest, Fat12LongNameAcrossABlock) {
  const std::string folder = ScratchFolder();
  const std::string made = folder + "/made.img";
  MakeWriteTestVolume(WriteTestVolumes()[0], made, true);
  ResetDrives();
  EnableDriveWriting();
  MapDriveImage('C', FileBytes(made));
  for (int number = 0;; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "C:\\R%03d", number);
    try {
      PutDosFile(name, "");
    } catch (const DosError& error) {
      ASSERT_EQ(error.Number, TooManyFilesError);
      break;
    }
  }
  std::string bytes = MappedImageBytes('C').Bytes;
  const Layout layout = LayoutOf(bytes);
  ASSERT_EQ(layout.RootOffset + 80 * 32, 12288u) << "the root's block boundary moved";
  for (std::size_t slot = 76; slot < 85; ++slot) {
    const std::string stored = bytes.substr(layout.RootOffset + slot * 32, 11);
    ASSERT_EQ(stored.substr(0, 1), "R") << "slot " << slot << " holds " << stored;
    DeleteFile("C:\\" + stored.substr(0, 4));
  }
  const std::string pristine = MappedImageBytes('C').Bytes;
  ResetDrives();
  const std::string name = "a long name of five pieces that crosses the block boundary";
  const std::vector<std::regex> orphanWindow{
      std::regex(R"(Orphaned long file name part ".*")"),
      std::regex(R"(  Auto-deleting\.)"),
  };
  const std::vector<StoppedOperation> operations{
      {"a long name across a block",
       nullptr,
       [name] {
         const LongNamedFile file = CreateLongNamedFile("C:\\", "ALONGN~1", name);
         WriteFile(file.Handle, BytesOf(std::string("across")), 6);
         CloseFile(file.Handle);
       },
       {{"\\ALONGN~1", {std::nullopt, "", "across"}}},
       orphanWindow},
  };
  StopAfterEachWrite("FAT12 root across a block", pristine, operations);
  // And the name it left when it ran to its end.
  const std::string image = folder + "/done.img";
  std::string done;
  ASSERT_TRUE(RunStopped(operations.front(), pristine, UINT64_MAX, done));
  WriteSparseImage(image, done);
  EXPECT_EQ(MtoolsTree(image).at("\\ALONGN~1").Entry.LongName, name);
}

std::string LargePath(int number) {
  return LargeFileName(number).substr(2);
}

// A child writing large files is killed at random moments: afterwards at
// most lost clusters; what was there before, and each file the child had
// completed, read back unchanged; each file it had deleted is gone.
TEST_F(StopTest, ChildKilledAtRandomMoments) {
  std::mt19937 random(20241201);
  for (const WriteTestVolume& volume : {WriteTestVolumes()[0], WriteTestVolumes()[2]}) {
    SCOPED_TRACE(volume.Name);
    const std::string folder = ScratchFolder();
    const std::string base = folder + "/base.img";
    MakeWriteTestVolume(volume, base, true);
    const std::string pristine = FileBytes(base);
    const std::map<std::string, MtoolsItem> before = MtoolsTree(base);
    const std::string image = folder + "/killed.img";
    const std::string events = folder + "/events.txt";
    const std::string status = folder + "/status.txt";
    const std::size_t size = volume.FatBits == 12 ? 200000 : 3000000;
    int completedSomewhere = 0;
    int killsBeforeAnyFile = 0;
    std::map<std::string, int> allowedSeen;
    for (int round = 0; round < 20; ++round) {
      WriteSparseImage(image, pristine);
      std::remove(events.c_str());
      const int microseconds = std::uniform_int_distribution<int>(
          20000, volume.FatBits == 12 ? 400000 : 1500000)(random);
      char delay[32];
      std::snprintf(delay, sizeof delay, "%d.%06d", microseconds / 1000000, microseconds % 1000000);
      // The probe writes in the background; the shell kills it with SIGKILL
      // after the delay and notes how it ended (128 + 9 for SIGKILL).
      const std::string command = "'" STASHFIX_WRITE_PROBE "' large '" + image + "' " +
                                  std::to_string(size) + " '" + events + "' & child=$!; sleep " +
                                  delay + "; kill -9 $child; wait $child; echo $? >'" + status +
                                  "'";
      RunCommand(command);
      ASSERT_EQ(FileBytes(status), "137\n") << "the probe was not killed but ended by itself";
      // The last state of each file the probe reported: closed, or deleted.
      // After "closed N" it goes on to delete N - 2, which a kill may have
      // cut short: that one may be there or not.
      std::map<int, bool> deleted;
      std::istringstream lines(FileBytes(events));
      std::string what;
      int number = 0;
      int beingDeleted = 0;
      while (lines >> what >> number) {
        deleted[number] = what == "deleted";
        beingDeleted = what == "closed" ? number - 2 : 0;
      }
      const FsckReport report = RunFsck(image);
      for (const std::string& line : report.Findings) {
        EXPECT_TRUE(MatchesAny(line, AlwaysAllowed())) << "kill " << round << ":\n"
                                                       << report.Output;
        ++allowedSeen[KindOf(line)];
      }
      if (deleted.empty())
        ++killsBeforeAnyFile;
      const std::map<std::string, MtoolsItem> tree = MtoolsTree(image);
      for (const auto& [path, item] : before) {
        ASSERT_TRUE(tree.count(path)) << path;
        EXPECT_TRUE(tree.at(path).Bytes == item.Bytes) << path << " changed, kill " << round;
      }
      for (const auto& [file, gone] : deleted) {
        if (file == beingDeleted && tree.count(LargePath(file)) == 0)
          continue;
        if (gone) {
          EXPECT_EQ(tree.count(LargePath(file)), 0u) << LargePath(file);
        } else {
          ASSERT_TRUE(tree.count(LargePath(file)))
              << LargePath(file) << ", kill " << round << "; the probe said:\n"
              << FileBytes(events);
          EXPECT_TRUE(tree.at(LargePath(file)).Bytes == LargeFileBytes(file, size))
              << LargePath(file);
          ++completedSomewhere;
        }
      }
    }
    // The kills fell after files were complete, not only before.
    EXPECT_GT(completedSomewhere, 0);
    std::cout << volume.Name << ": 20 kills, " << killsBeforeAnyFile
              << " before the first file was complete, " << completedSomewhere
              << " completed files checked\n";
    for (const auto& [kind, count] : allowedSeen)
      std::cout << volume.Name << ", after a kill (" << count << " times): " << kind << "\n";
  }
}

}  // namespace
