// The whole program, start to quit, on a large host folder as drive C:,
// beside the time `find FOLDER -printf ''` takes to walk the same tree and
// the time `getfattr -R FOLDER` takes to read its extended attributes: the
// goal is a run no longer than the two together. The peak memory is that of
// the benchmark's process, which made the tree when it was not there.
//
//   bench_folder_run [--descriptors] [FOLDER]
//
// --descriptors reads the attributes through a descriptor of each entry, as
// on a kernel without getxattrat (before Linux 6.13).
//
// Without FOLDER the tree is made as folder_bench/ in the current folder,
// unless it is there already (folder_bench.made beside it says so): 400 first-level directories
// with 19 below each over three more levels (8,000 directories, the program's limits of 500
// first-level directories and 20 to a branch), ten files in each (80,000 files of 0 to 99 bytes).
// Half the files have DOS names as they stand, half long names that get aliases. Every file's
// attribute is in user.DOSATTRIB with the archive bit cleared, except in every fourth directory one
// file without the attribute (archive set) and a hidden one with it (which does not count): 2,000
// directories require backup.
#include <sys/xattr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/program_flow.h"
#include "platform/drives/dos_drives.h"
#include "platform/host/dos_attributes_xattr.h"
#include "platform/pc/keyboard.h"
#include "run/run_values.h"
#include "scan/directory_table.h"
#include "tests/support/shell_quoted.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int FirstLevelDirectories = 400;
constexpr int FilesPerDirectory = 10;
constexpr int ExpectedBackupDirectories = 2000;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Wall time of a shell command, in seconds; its status must be 0.
double TimedCommand(const std::string& command) {
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = SecondsSince(start);
  if (status != 0) {
    std::cerr << "bench_folder_run: failed (" << status << "): " << command << "\n";
    std::exit(1);
  }
  return seconds;
}

// The peak resident set of this process, in KiB, from /proc/self/status.
long PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stol(line.substr(6));
  }
  return -1;
}

void SetAttribute(const fs::path& path, const std::string& value) {
  if (setxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) != 0) {
    std::perror(("bench_folder_run: user.DOSATTRIB of " + path.string()).c_str());
    std::exit(1);
  }
}

// The ten files of the directory numbered number.
void MakeFiles(const fs::path& directory, int number) {
  const bool changed = number % 4 == 0;
  for (int i = 1; i <= FilesPerDirectory; ++i) {
    const std::string name =
        i <= FilesPerDirectory / 2
            ? "F" + std::to_string(number % 1000) + "_" + std::to_string(i) + ".DAT"
            : "Report of quarter " + std::to_string(i) + ".text";
    const fs::path file = directory / name;
    std::ofstream(file) << std::string(static_cast<std::size_t>((number * 7 + i * 13) % 100), 'x');
    if (changed && i == 1)
      continue;  // no attribute: archive set
    SetAttribute(file, changed && i == 2 ? "0x22" : "0x00");
  }
}

void MakeTree(const fs::path& root) {
  std::cout << "making " << root.string() << " ...\n";
  fs::remove_all(root);
  fs::create_directories(root);
  int number = 0;
  const auto directory = [&number](const fs::path& path) {
    fs::create_directory(path);
    MakeFiles(path, ++number);
  };
  for (int a = 1; a <= FirstLevelDirectories; ++a) {
    char top[16];
    std::snprintf(top, sizeof top, "dir_%03d", a);
    const fs::path head = root / top;
    directory(head);
    // 3 below the head, 5 below each of those, 1 below the first of these: 19.
    for (int b = 1; b <= 3; ++b) {
      const fs::path child = head / ("Sub Folder " + std::to_string(b));
      directory(child);
      for (int c = 1; c <= 5; ++c) {
        const fs::path grandchild = child / ("LEVEL" + std::to_string(c));
        directory(grandchild);
        if (b == 1 && c == 1)
          directory(grandchild / "deepest");
      }
    }
  }
  std::ofstream(root.string() + ".made") << number << " directories\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const bool descriptors = !arguments.empty() && arguments.front() == "--descriptors";
  if (descriptors) {
    UseGetXattrAt(false);
    arguments.erase(arguments.begin());
  }
  const bool madeHere = arguments.empty();
  const fs::path folder = madeHere ? fs::path("folder_bench") : fs::path(arguments.front());
  if (madeHere && !fs::exists(folder.string() + ".made"))
    MakeTree(folder);
  const std::string quoted = ShellQuoted(folder.string());

  // Each figure is the best of Rounds runs, so that other work on the
  // machine does not decide the comparison; everything is in the cache.
  constexpr int Rounds = 5;
  TimedCommand("find " + quoted + " -printf '' && getfattr -R " + quoted + " > /dev/null");
  double findSeconds = 1e9;
  double getfattrSeconds = 1e9;
  for (int round = 0; round < Rounds; ++round) {
    findSeconds = std::min(findSeconds, TimedCommand("find " + quoted + " -printf ''"));
    getfattrSeconds =
        std::min(getfattrSeconds, TimedCommand("getfattr -R " + quoted + " > /dev/null"));
  }

  // Esc stops the listing at its first page, a key answers its closing line,
  // Q quits from the menu.
  double runSeconds = 1e9;
  float bestMapSeconds = 0;
  float bestSearchSeconds = 0;
  for (int round = 0; round < Rounds; ++round) {
    ResetProgramState();
    ResetDrives();
    ResetKeyboard();
    const auto start = Clock::now();
    const int status = RunStashfix(
        {"--headless", "--sound", "off", "--drive", "C=" + folder.string(), "--keys", "\\exq"});
    const double seconds = SecondsSince(start);
    if (status != 0) {
      std::cerr << "bench_folder_run: the run ended with status " << status << "\n";
      return 1;
    }
    if (seconds < runSeconds) {
      runSeconds = seconds;
      bestMapSeconds = MapSeconds;
      bestSearchSeconds = SearchSeconds;
    }
  }

  std::printf("folder                     %s\n", folder.string().c_str());
  std::printf("attributes read by        %s\n",
              descriptors ? "a descriptor per entry" : "getxattrat where the kernel has it");
  std::printf("directories mapped         %d (root included)\n", MappedCount);
  std::printf(
      "directories to back up     %d (%s)\n", BackupCount,
      argc > 1 || BackupCount == ExpectedBackupDirectories ? "as made" : "NOT as made: 2000");
  std::printf("MapSeconds                 %.3f s\n", static_cast<double>(bestMapSeconds));
  std::printf("SearchSeconds              %.3f s\n", static_cast<double>(bestSearchSeconds));
  std::printf("whole run, start to quit   %.3f s (best of %d)\n", runSeconds, Rounds);
  std::printf("peak memory (VmHWM)        %.1f MiB\n",
              static_cast<double>(PeakResidentKib()) / 1024.0);
  std::printf("find FOLDER -printf ''     %.3f s\n", findSeconds);
  std::printf("getfattr -R FOLDER         %.3f s\n", getfattrSeconds);
  std::printf("run / (find + getfattr)    %.3f (goal <= 1.0)\n",
              runSeconds / (findSeconds + getfattrSeconds));
  return madeHere && BackupCount != ExpectedBackupDirectories ? 1 : 0;
}
