// The one place volumes are written: writes bounded by the volume (a
// partition's bytes only), refused on a read-only volume, writes held for a
// group commit, the write log and the write limit that the stop tests use, and a host disk that
// really fills up (a small tmpfs), which gives DosError 61 and leaves the volume sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "platform/fat/volume_file.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// A memory image of 64 bytes whose volume is bytes 16 to 48.
void OpenPartitionedMemory(VolumeFile& file, bool writable) {
  OpenVolumeMemory(file, std::string(64, '.'), writable);
  file.BaseOffset = 16;
  file.Size = 32;
}

TEST(VolumeWrites, OnlyInsideTheVolume) {
  struct Case {
    std::uint64_t Offset;
    std::size_t Length;
    int Number;  // 0: written
  };
  const Case cases[] = {
      {0, 32, 0},  {31, 1, 0},  {0, 0, 0},
      {32, 0, 0},  {32, 1, 57}, {31, 2, 57},
      {40, 4, 57}, {0, 33, 57}, {UINT64_MAX - 1, 4, 57},
  };
  for (const Case& test : cases) {
    VolumeFile file;
    OpenPartitionedMemory(file, true);
    const std::string data(test.Length, 'w');
    EXPECT_EQ(ErrorNumberOf([&] {
                WriteVolumeBytes(file, test.Offset, data.size(),
                                 reinterpret_cast<const std::uint8_t*>(data.data()));
              }),
              test.Number)
        << test.Offset << "+" << test.Length;
    std::string expected(64, '.');
    if (test.Number == 0)
      expected.replace(16 + test.Offset, test.Length, data);
    EXPECT_EQ(file.Memory, expected) << test.Offset << "+" << test.Length;
  }
}

TEST(VolumeWrites, ReadOnlyVolumeWritesNothing) {
  VolumeFile memory;
  OpenPartitionedMemory(memory, false);
  const std::uint8_t byte = 'w';
  EXPECT_EQ(ErrorNumberOf([&] { WriteVolumeBytes(memory, 0, 1, &byte); }), PermissionDeniedError);
  EXPECT_EQ(memory.Memory, std::string(64, '.'));
  const std::string path = ScratchFolder() + "/image";
  std::ofstream(path) << std::string(64, '.');
  VolumeFile file;
  OpenVolumeFile(file, path);
  EXPECT_FALSE(file.Writable);
  EXPECT_EQ(ErrorNumberOf([&] { WriteVolumeBytes(file, 0, 1, &byte); }), PermissionDeniedError);
  EXPECT_EQ(ErrorNumberOf([&] { ResizeVolumeImage(file, 10); }), PermissionDeniedError);
  EXPECT_EQ(FileBytes(path), std::string(64, '.'));
}

TEST(VolumeWrites, FileWrittenResizedAndFlushed) {
  const std::string path = ScratchFolder() + "/image";
  std::ofstream(path) << std::string(64, '.');
  VolumeFile file;
  OpenVolumeFile(file, path, true);
  ASSERT_TRUE(file.Writable);
  EXPECT_TRUE(file.RegularFile);
  StartVolumeWriteLog();
  WriteVolumeBytes(file, 60, 4, reinterpret_cast<const std::uint8_t*>("tail"));
  FlushVolume(file);
  ResizeVolumeImage(file, 100);
  WriteVolumeBytes(file, 96, 4, reinterpret_cast<const std::uint8_t*>("more"));
  const std::vector<VolumeWriteRecord> log = TakeVolumeWriteLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].ImageOffset, 60u);
  EXPECT_EQ(log[0].Length, 4u);
  EXPECT_TRUE(log[1].Flush);
  EXPECT_EQ(log[2].ImageOffset, 96u);
  EXPECT_EQ(FileBytes(path), std::string(60, '.') + "tail" + std::string(32, '\0') + "more");
  EXPECT_TRUE(TakeVolumeWriteLog().empty()) << "the log stops when taken";
}

// Writes held for a group commit: reads see them at once; a byte a later
// step holds takes a later write there, the rest stay in their step; runs
// that touch are one; each step is written out on its own, in the order of
// its offsets, and what is not yet written stays held.
TEST(VolumeWrites, HeldWritesAreReadAndWrittenOutStepByStep) {
  VolumeFile file;
  OpenPartitionedMemory(file, true);
  const auto hold = [&file](int step, std::uint64_t offset, const std::string& bytes) {
    HoldVolumeBytes(file, step, offset, bytes.size(),
                    reinterpret_cast<const std::uint8_t*>(bytes.data()));
  };
  const auto read = [&file] {
    std::string bytes(32, ' ');
    ReadVolumeBytes(file, 0, bytes.size(), reinterpret_cast<std::uint8_t*>(bytes.data()));
    return bytes;
  };
  hold(1, 4, "BB");
  hold(0, 2, "aaaa");  // 4 and 5 are step 1's: changed there
  hold(0, 10, "cc");
  hold(0, 12, "dd");  // touches the run before: one run
  hold(0, 11, "X");   // inside it
  hold(2, 20, "zz");
  hold(0, 30, "qq");
  EXPECT_EQ(read(), "..aaaa....cXdd......zz........qq");
  EXPECT_EQ(file.Memory, std::string(64, '.')) << "nothing written yet";
  ASSERT_EQ(file.Held.Steps[0].size(), 3u);
  EXPECT_EQ(file.Held.Steps[0].begin()->second.size(), 2u) << "bytes 2 and 3 only";
  EXPECT_EQ(file.Held.Steps[1].begin()->second, (std::vector<std::uint8_t>{'a', 'a'}));
  EXPECT_EQ(file.Held.Bytes, 2u + 4u + 2u + 2u + 2u);
  // A read that one run covers whole, and one across runs and the disk.
  std::string some(3, ' ');
  ReadVolumeBytes(file, 11, 3, reinterpret_cast<std::uint8_t*>(some.data()));
  EXPECT_EQ(some, "Xdd");

  StartVolumeWriteLog();
  EXPECT_TRUE(WriteHeldVolumeBytes(file, 0));
  EXPECT_FALSE(WriteHeldVolumeBytes(file, 3));
  std::vector<VolumeWriteRecord> log = TakeVolumeWriteLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].ImageOffset, 16u + 2);
  EXPECT_EQ(log[1].ImageOffset, 16u + 10);
  EXPECT_EQ(log[1].Length, 4u);
  EXPECT_EQ(log[2].ImageOffset, 16u + 30);
  EXPECT_EQ(file.Memory.substr(16, 32), "..aa......cXdd................qq");
  EXPECT_EQ(read(), "..aaaa....cXdd......zz........qq");
  EXPECT_TRUE(WriteHeldVolumeBytes(file, 1));
  EXPECT_TRUE(WriteHeldVolumeBytes(file, 2));
  EXPECT_EQ(file.Held.Bytes, 0u);
  EXPECT_EQ(file.Memory.substr(16, 32), "..aaaa....cXdd......zz........qq");

  // Held writes are bounded by the volume and refused on a read-only one.
  EXPECT_EQ(ErrorNumberOf([&] { hold(0, 31, "ab"); }), DeviceIoError);
  VolumeFile readOnly;
  OpenPartitionedMemory(readOnly, false);
  const std::uint8_t byte = 'r';
  EXPECT_EQ(ErrorNumberOf([&] { HoldVolumeBytes(readOnly, 0, 0, 1, &byte); }),
            PermissionDeniedError);
}

// The write limit stops writing as a full disk does: the write past it
// fails with 61 and writes nothing.
TEST(VolumeWrites, LimitFailsTheNextWriteAsAFullDisk) {
  VolumeFile file;
  OpenPartitionedMemory(file, true);
  SetVolumeWriteLimit(2);
  const std::uint8_t byte = 'w';
  EXPECT_EQ(ErrorNumberOf([&] { WriteVolumeBytes(file, 0, 1, &byte); }), 0);
  EXPECT_EQ(ErrorNumberOf([&] { WriteVolumeBytes(file, 1, 1, &byte); }), 0);
  EXPECT_EQ(ErrorNumberOf([&] { WriteVolumeBytes(file, 2, 1, &byte); }), DiskFullError);
  EXPECT_EQ(ErrorNumberOf([&] { WriteVolumeBytes(file, 3, 1, &byte); }), DiskFullError);
  SetVolumeWriteLimit(UINT64_MAX);
  EXPECT_EQ(file.Memory, std::string(16, '.') + "ww" + std::string(46, '.'));
}

// The probe writes to a sparse image on a tmpfs too small for what it
// writes, in a mount namespace of its own, and notes the error numbers of
// that write and of a later one; the image is then copied out.
TEST(VolumeWrites, FullHostDiskIsDiskFullAndLeavesTheVolumeSound) {
  const std::string folder = ScratchFolder();
  std::filesystem::create_directories(folder + "/small");
  const std::string made = folder + "/made.img";
  MakeWriteTestVolume(WriteTestVolumes()[0], made, true);
  const std::map<std::string, MtoolsItem> before = MtoolsTree(made);
  WriteSparseImage(folder + "/sparse.img", FileBytes(made));
  const std::string result = folder + "/result.txt";
  const std::string after = folder + "/after.img";
  const std::string small = folder + "/small";
  const std::string command =
      "unshare -m --propagation private sh -c \"mount -t tmpfs -o size=96k tmpfs '" + small +
      "' && cp --sparse=always '" + folder + "/sparse.img' '" + small + "/disk.img' && '" +
      STASHFIX_WRITE_PROBE + "' fill '" + small + "/disk.img' '" + result + "' && cp '" + small +
      "/disk.img' '" + after + "'\"";
  RunCommand(command);
  if (!std::filesystem::exists(result))
    GTEST_SKIP() << "no mount namespace with a tmpfs may be made here: " << command;
  // Disk full for the large file, and for the write after it: writing stopped.
  EXPECT_EQ(FileBytes(result), "61 61\n");
  const FsckReport report = RunFsck(after);
  for (const std::string& line : report.Findings) {
    EXPECT_TRUE(line.rfind("Reclaimed ", 0) == 0 || line == "Leaving filesystem unchanged.")
        << report.Output;
  }
  const std::map<std::string, MtoolsItem> tree = MtoolsTree(after);
  for (const auto& [path, item] : before) {
    ASSERT_EQ(tree.count(path), 1u) << path;
    EXPECT_TRUE(tree.at(path).Bytes == item.Bytes) << path;
    EXPECT_EQ(tree.at(path).Entry.Attributes, item.Entry.Attributes) << path;
  }
  // The new file's entry was made before its data: it is there, empty.
  ASSERT_EQ(tree.count("\\OLDDIR\\BIG.DAT"), 1u);
  EXPECT_EQ(tree.at("\\OLDDIR\\BIG.DAT").Entry.Size, 0u);
}

}  // namespace
