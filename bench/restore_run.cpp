// RESTORE of a whole backup set from a diskette box onto a fresh FAT image,
// beside `mcopy -s` of the same tree from a host folder onto another fresh
// image: files and bytes a second for each, and the flushes of the target
// (its writes are one group commit, committed before each diskette's
// prompt, every 2,048 files and at the end: a flush for each step of a
// commit, not one a file).
//
//   bench_restore_run [FOLDER]
//
// The work goes into FOLDER (default restore_bench/ in the current folder):
// 100 directories of 20 files of 0 to 29,999 bytes (about 30 MB), laid out
// as a set on 1.44 MB diskette images made by mkfs.fat and filled by mcopy.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "dos/sets/backup_set.h"
#include "dos/shell/interpreter.h"
#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "platform/fat/volume_file.h"
#include "platform/pc/console.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Directories = 100;
constexpr int FilesPerDirectory = 20;
// What a diskette's BACKUP.nnn holds at most, leaving room for CONTROL.nnn.
constexpr std::uint32_t DisketteDataBytes = 1400000;

struct BenchFile {
  std::string Directory;
  std::string Name;
  std::string Bytes;
};

std::vector<BenchFile> MakeTree() {
  std::vector<BenchFile> files;
  std::uint32_t state = 12345;
  for (int directory = 1; directory <= Directories; ++directory) {
    char name[16];
    std::snprintf(name, sizeof name, "DIR%03d", directory);
    for (int file = 1; file <= FilesPerDirectory; ++file) {
      char fileName[16];
      std::snprintf(fileName, sizeof fileName, "F%02d.DAT", file);
      const std::size_t size =
          (static_cast<std::size_t>(directory) * 7919 + static_cast<std::size_t>(file) * 977) %
          30000;
      std::string bytes(size, '\0');
      for (char& c : bytes) {
        state = state * 1103515245U + 12345U;
        c = static_cast<char>(state >> 16);
      }
      files.push_back({name, fileName, std::move(bytes)});
    }
  }
  return files;
}

struct DisketteFiles {
  std::string Control;
  std::string Data;
};

// The set as a writer lays it out: a block for each directory on each
// diskette, a file that does not fit going on as the next diskette's
// first part.
std::vector<DisketteFiles> LayOut(const std::vector<BenchFile>& files) {
  struct Block {
    std::string Path;
    std::vector<BackupFileRecord> Records;
  };
  std::vector<std::vector<Block>> diskettes(1);
  std::vector<std::string> data(1);
  const DosStamp stamp{PackDosDate(1993, 3, 5), PackDosTime(12, 0, 0)};
  for (const BenchFile& file : files) {
    std::uint32_t at = 0;
    std::uint16_t part = 1;
    const auto size = static_cast<std::uint32_t>(file.Bytes.size());
    for (;;) {
      if (data.back().size() == DisketteDataBytes && at < size) {
        diskettes.emplace_back();
        data.emplace_back();
      }
      const std::uint32_t room = DisketteDataBytes - static_cast<std::uint32_t>(data.back().size());
      const std::uint32_t take = std::min(room, size - at);
      BackupFileRecord record;
      record.Name = file.Name;
      record.Flags = at + take == size ? 0x03 : 0x02;
      record.FileSize = size;
      record.Part = part;
      record.Offset = static_cast<std::uint32_t>(data.back().size());
      record.Length = take;
      record.Attributes = 0x20;
      record.Stamp = stamp;
      std::vector<Block>& blocks = diskettes.back();
      if (blocks.empty() || blocks.back().Path != file.Directory)
        blocks.push_back({file.Directory, {}});
      blocks.back().Records.push_back(record);
      data.back() += file.Bytes.substr(at, take);
      at += take;
      if (at == size)
        break;
      diskettes.emplace_back();
      data.emplace_back();
      ++part;
    }
  }
  std::vector<DisketteFiles> result;
  for (std::size_t number = 0; number < diskettes.size(); ++number) {
    DisketteFiles diskette;
    diskette.Control =
        DiskHeaderBytes(static_cast<int>(number + 1), number + 1 == diskettes.size());
    for (std::size_t index = 0; index < diskettes[number].size(); ++index) {
      const Block& block = diskettes[number][index];
      const auto next = static_cast<std::uint32_t>(diskette.Control.size() + DirectoryBlockLength +
                                                   FileRecordLength * block.Records.size());
      diskette.Control +=
          DirectoryBlockBytes(block.Path, static_cast<std::uint16_t>(block.Records.size()),
                              index + 1 < diskettes[number].size() ? next : NoNextBlock);
      for (const BackupFileRecord& record : block.Records)
        diskette.Control += FileRecordBytes(record);
    }
    diskette.Data = data[number];
    result.push_back(diskette);
  }
  return result;
}

void Run(const std::string& command) {
  if (std::system(("export MTOOLS_SKIP_CHECK=1; " + command).c_str()) != 0) {
    std::cerr << "bench_restore_run: failed: " << command << "\n";
    std::exit(1);
  }
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Report(const char* what, double seconds, std::size_t files, std::uint64_t bytes) {
  std::printf("%-34s %8.3f s  %8.0f files/s  %7.2f MB/s\n", what, seconds,
              static_cast<double>(files) / seconds, static_cast<double>(bytes) / seconds / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = fs::absolute(argc > 1 ? argv[1] : "restore_bench").string();
  fs::remove_all(folder);
  fs::create_directories(folder + "/box");
  fs::create_directories(folder + "/tree");
  const std::vector<BenchFile> files = MakeTree();
  std::uint64_t bytes = 0;
  for (const BenchFile& file : files) {
    fs::create_directories(folder + "/tree/" + file.Directory);
    std::ofstream(folder + "/tree/" + file.Directory + "/" + file.Name, std::ios::binary)
        << file.Bytes;
    bytes += file.Bytes.size();
  }
  const std::vector<DisketteFiles> set = LayOut(files);
  for (std::size_t number = 1; number <= set.size(); ++number) {
    char image[32];
    std::snprintf(image, sizeof image, "/box/DISK%04zu.IMG", number);
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "%03zu", number);
    const std::string path = folder + image;
    std::ofstream(folder + "/BACKUP." + suffix, std::ios::binary) << set[number - 1].Data;
    std::ofstream(folder + "/CONTROL." + suffix, std::ios::binary) << set[number - 1].Control;
    Run("mkfs.fat -C -F 12 " + ShellQuoted(path) + " 1440 > /dev/null");
    Run("mcopy -i " + ShellQuoted(path) + " " + ShellQuoted(folder + "/BACKUP." + suffix) + " " +
        ShellQuoted(folder + "/CONTROL." + suffix) + " ::/");
  }
  const std::string restored = folder + "/restored.img";
  const std::string copied = folder + "/copied.img";
  for (const std::string& image : {restored, copied})
    Run("mkfs.fat -C -F 16 -s 8 " + ShellQuoted(image) + " 131072 > /dev/null");
  std::printf("%zu files, %.1f MB, %zu diskettes\n", files.size(), static_cast<double>(bytes) / 1e6,
              set.size());

  EnableDriveWriting();
  MapDrive('C', restored);
  MapDisketteBox('A', folder + "/box");
  SelectDrive('C');
  CaptureConsole(std::string(set.size(), 'k'));
  StartVolumeWriteLog();
  auto start = Clock::now();
  const int exitCode = RunDosCommand("RESTORE A: C:\\*.* /S");
  const double restoreSeconds = SecondsSince(start);
  std::size_t flushes = 0;
  for (const VolumeWriteRecord& record : TakeVolumeWriteLog())
    flushes += record.Flush ? 1 : 0;
  ResetDrives();
  if (exitCode != 0) {
    std::cerr << "bench_restore_run: RESTORE ended with " << exitCode << "\n"
              << CapturedConsoleOutput();
    return 1;
  }
  start = Clock::now();
  Run("mcopy -s -m -i " + ShellQuoted(copied) + " " + ShellQuoted(folder) + "/tree/* ::/");
  const double copySeconds = SecondsSince(start);
  // Both images hold the same tree.
  Run("cd " + ShellQuoted(folder) + " && mkdir -p back && mcopy -s -i restored.img ::/ back/ && " +
      "diff -r tree back > /dev/null && fsck.fat -n restored.img > /dev/null");

  Report("RESTORE from the box", restoreSeconds, files.size(), bytes);
  Report("mcopy -s from a folder", copySeconds, files.size(), bytes);
  std::printf("RESTORE / mcopy: %.2f; flushes of the target: %zu (%.2f a file, %d directories)\n",
              restoreSeconds / copySeconds, flushes,
              static_cast<double>(flushes) / static_cast<double>(files.size()), Directories);
  return 0;
}
