// BACKUP and RESTORE of our DOS on a large volume, side by side with mcopy
// of the same tree, in one run: a whole-drive backup (BACKUP C:\*.* A: /S)
// of a copy of the volume onto a box of diskette images beside mcopy -s of
// the tree out of the volume, and a restore of that set (RESTORE A: D:\*.*
// /S) onto a fresh FAT32 image beside mcopy -s of the tree into another
// fresh one. Each round runs the four in turn; the figures are the medians
// of the rounds, with the ratios against their goals (BACKUP at most 0.5 of
// mcopy out, RESTORE at most 1.0 of mcopy in). The program's output goes to
// /dev/null; the command lines are run by the shell, timed from outside.
//
//   bench_backup_restore [--rounds N] [IMAGE]
//
// Without IMAGE the benchmark volume is used: the scale set's fat32-8000x10
// (FAT32, 4 KiB clusters, 8,000 directories, 80,000 files), made by
// bench_make_scale_volume into build/scale/ unless it is there and newer
// than the generator. The work goes to the folder backup_restore_work beside
// the image, and is removed at the end.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* DefaultShape = "fat32-8000x10";
constexpr double BackupGoal = 0.5;
constexpr double RestoreGoal = 1.0;

// Wall time of a shell command, in seconds; its status must be 0.
double TimedCommand(const std::string& command) {
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != 0) {
    std::cerr << "bench_backup_restore: failed (" << status << "): " << command << "\n";
    std::exit(1);
  }
  return seconds;
}

struct TreeCount {
  std::uint64_t Files = 0;
  std::uint64_t Bytes = 0;
  std::uint64_t ArchiveFiles = 0;  // with the archive bit set
};

// Every file of the drive's tree below directory (hidden and system too).
void CountTree(const std::string& directory, TreeCount& count) {
  std::vector<std::string> subdirectories;
  const std::string pattern = directory + (directory.back() == '\\' ? "" : "\\") + "*.*";
  for (std::string name =
           FindFirstEntry(pattern, HiddenAttribute | SystemAttribute | DirectoryAttribute);
       !name.empty(); name = FindNextEntry()) {
    const EntryDetails details = FoundEntryDetails();
    const std::string path = directory + (directory.back() == '\\' ? "" : "\\") + name;
    if ((details.Attributes & DirectoryAttribute) != 0) {
      subdirectories.push_back(path);
    } else if ((details.Attributes & VolumeLabelAttribute) == 0) {
      ++count.Files;
      count.Bytes += details.Size;
      if ((details.Attributes & ArchiveAttribute) != 0)
        ++count.ArchiveFiles;
    }
  }
  for (const std::string& subdirectory : subdirectories)
    CountTree(subdirectory, count);
}

TreeCount CountImage(const std::string& image) {
  ResetDrives();
  MapDrive('C', image);
  TreeCount count;
  CountTree("C:\\", count);
  ResetDrives();
  return count;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Seconds(const std::vector<double>& values) {
  std::string text;
  for (const double value : values) {
    char figure[16];
    std::snprintf(figure, sizeof figure, "%s%.2f", text.empty() ? "" : " ", value);
    text += figure;
  }
  return text;
}

// The benchmark volume, made when it is missing or older than its generator.
std::string BenchmarkVolume() {
  const fs::path self = fs::canonical("/proc/self/exe").parent_path();
  const fs::path generator = self / "bench_make_scale_volume";
  const fs::path folder = fs::path(STASHFIX_SOURCE_DIR) / "build" / "scale";
  const fs::path image = folder / (std::string(DefaultShape) + ".img");
  std::error_code error;
  const auto made = fs::last_write_time(image, error);
  if (error || made < fs::last_write_time(generator)) {
    fs::create_directories(folder);
    std::cout << "making " << image.string() << " with bench_make_scale_volume ...\n";
    TimedCommand(ShellQuoted(generator.string()) + " " + DefaultShape + " " +
                 ShellQuoted(image.string()) + " >/dev/null");
  }
  return image.string();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  std::string image;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (argument.rfind("--", 0) == 0 || !image.empty()) {
      std::cerr << "usage: bench_backup_restore [--rounds N] [IMAGE]\n";
      return 2;
    } else {
      image = argument;
    }
  }
  if (rounds < 1) {
    std::cerr << "bench_backup_restore: --rounds takes a number from 1\n";
    return 2;
  }
  if (image.empty())
    image = BenchmarkVolume();
  const fs::path work = fs::absolute(image).parent_path() / "backup_restore_work";
  fs::remove_all(work);
  fs::create_directories(work);
  const std::string dos = ShellQuoted(STASHFIX_DOS_BINARY);
  const std::string source = (work / "source.img").string();
  const std::string box = (work / "box").string();
  const std::string target = (work / "target.img").string();
  const std::string mtoolsTarget = (work / "mtools-target.img").string();
  const std::string copied = (work / "copied").string();
  const std::string size = std::to_string(fs::file_size(image) / 1024);
  const TreeCount tree = CountImage(image);
  std::cout << "volume: " << image << ": " << tree.Files << " files, " << tree.Bytes << " bytes ("
            << tree.ArchiveFiles << " with the archive bit set)\n";
  // Each diskette's "Strike any key when ready" takes one key from the input.
  const std::string keys = (work / "keys").string();
  std::ofstream(keys) << std::string(4096, ' ');

  std::vector<double> backups, copiesOut, restores, copiesIn;
  int diskettes = 0;
  TreeCount after;
  TreeCount restored;
  for (int round = 1; round <= rounds; ++round) {
    fs::remove_all(box);
    fs::remove_all(copied);
    fs::create_directories(copied);
    TimedCommand("cp --sparse=always " + ShellQuoted(image) + " " + ShellQuoted(source));
    backups.push_back(TimedCommand(
        dos + " --drive C=" + ShellQuoted(source) + " --diskettes A=" + ShellQuoted(box) +
        " /C 'BACKUP C:\\*.* A: /S' <" + ShellQuoted(keys) + " >/dev/null"));
    copiesOut.push_back(TimedCommand("MTOOLS_SKIP_CHECK=1 mcopy -s -n -m -i " + ShellQuoted(image) +
                                     " ::/ " + ShellQuoted(copied)));
    fs::remove(target);
    TimedCommand("mkfs.fat -C -F 32 " + ShellQuoted(target) + " " + size + " >/dev/null");
    restores.push_back(TimedCommand(
        dos + " --drive D=" + ShellQuoted(target) + " --diskettes A=" + ShellQuoted(box) +
        " /C 'RESTORE A: D:\\*.* /S' <" + ShellQuoted(keys) + " >/dev/null"));
    fs::remove(mtoolsTarget);
    TimedCommand("mkfs.fat -C -F 32 " + ShellQuoted(mtoolsTarget) + " " + size + " >/dev/null");
    copiesIn.push_back(TimedCommand("cd " + ShellQuoted(copied) +
                                    " && MTOOLS_SKIP_CHECK=1 mcopy -s -n -m -i " +
                                    ShellQuoted(mtoolsTarget) + " * ::/"));
    std::cout << "round " << round << ": BACKUP " << Seconds({backups.back()}) << " s, mcopy out "
              << Seconds({copiesOut.back()}) << " s, RESTORE " << Seconds({restores.back()})
              << " s, mcopy in " << Seconds({copiesIn.back()}) << " s\n";
    if (round == 1) {
      // What the first round did, checked once.
      after = CountImage(source);
      diskettes = 0;
      for (const auto& entry : fs::directory_iterator(box))
        diskettes += entry.path().extension() == ".IMG" ? 1 : 0;
      restored = CountImage(target);
      TimedCommand("fsck.fat -n " + ShellQuoted(target) + " >/dev/null");
    }
  }
  std::cout << "BACKUP wrote " << diskettes
            << " diskette images; archive bits left set: " << after.ArchiveFiles
            << "; RESTORE brought back " << restored.Files << " files, " << restored.Bytes
            << " bytes (the system files of the root stay out)\n\n";

  const double backup = Median(backups);
  const double copyOut = Median(copiesOut);
  const double restore = Median(restores);
  const double copyIn = Median(copiesIn);
  const auto row = [&](const char* what, double seconds, const std::vector<double>& all) {
    std::printf("%-44s %7.2f s  %7.0f files/s   (%s)\n", what, seconds,
                static_cast<double>(tree.Files) / seconds, Seconds(all).c_str());
  };
  std::printf("median of %d round%s:\n", rounds, rounds == 1 ? "" : "s");
  row("BACKUP C:\\*.* A: /S onto a diskette box", backup, backups);
  row("mcopy -s of the tree out of the image", copyOut, copiesOut);
  row("RESTORE A: D:\\*.* /S onto a fresh FAT32 image", restore, restores);
  row("mcopy -s of the tree into a fresh image", copyIn, copiesIn);
  const auto ratio = [](const char* what, double value, double goal) {
    std::printf("%-44s %7.2f   goal <= %.1f: %s\n", what, value, goal,
                value <= goal ? "met" : "NOT met");
  };
  ratio("BACKUP / mcopy out", backup / copyOut, BackupGoal);
  ratio("RESTORE / mcopy in", restore / copyIn, RestoreGoal);
  fs::remove_all(work);
  return 0;
}
