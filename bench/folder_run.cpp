// The whole program, start to quit, on a large host folder as drive C:,
// beside a floor walker of the bench's own: one thread that reads each
// directory of the tree in one readdir pass, through a descriptor opened
// from its parent's, and reads each entry's user.DOSATTRIB with one
// getxattr (getxattrat by the directory's descriptor where the kernel has
// it, as the program reads it; else lgetxattr by the directory's
// /proc/self/fd path), and for a file whose attribute has the archive bit
// clear its backup record, user.stashfix.backup, the same way (what the
// program must read to tell whether a program of the host changed it since;
// not with --emulator-view, where the program reads none), and does nothing
// else: no status of any entry, no DOS names, no sorting, no comparison.
// The goal is a run no longer than 1.2 times the
// floor walker's. Each round runs the two one after the other, so that the
// ratio of each round is taken side by side; the figures are the medians
// of the rounds. `find FOLDER -printf ''` and `getfattr -R FOLDER` are
// timed beside them for comparison. The peak memory is that of the
// benchmark's process, which made the tree when it was not there.
//
//   bench_folder_run [--descriptors] [--emulator-view] [FOLDER]
//
// --descriptors reads the attributes through a descriptor of each entry, as
// on a kernel without getxattrat (before Linux 6.13). --emulator-view runs
// the program so, reading user.DOSATTRIB alone and no backup record, and
// the floor walker reads none either.
//
// Without FOLDER the tree is made as folder_bench/ in the current folder,
// unless it is there already (folder_bench.made beside it says so): 400 first-level directories
// with 19 below each over three more levels (8,000 directories, the program's limits of 500
// first-level directories and 20 to a branch), ten files in each (80,000 files of 0 to 99 bytes).
// Half the files have DOS names as they stand, half long names that get aliases. Every file's
// attribute is in user.DOSATTRIB with the archive bit cleared, except in every fourth directory one
// file without the attribute (archive set) and a hidden one with it (which does not count): 2,000
// directories require backup.
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/program_flow.h"
#include "platform/drives/dos_drives.h"
#include "platform/host/dos_attributes_xattr.h"
#include "platform/pc/keyboard.h"
#include "run/run_values.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"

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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// getxattrat(2) of Linux 6.13 on: not in the C library yet, the same number
// on every architecture of the common system call table.
#if defined(SYS_getxattrat)
constexpr long GetXattrAtCall = SYS_getxattrat;
#elif defined(__x86_64__) || defined(__aarch64__) || defined(__riscv)
constexpr long GetXattrAtCall = 464;
#else
constexpr long GetXattrAtCall = -1;
#endif

struct XattrArguments {
  std::uint64_t Value = 0;
  std::uint32_t Size = 0;
  std::uint32_t Flags = 0;
};

// What the floor walker saw: directories read (the root included), entries,
// the entries whose attribute it read (a value, or none), and the files
// whose backup record it read.
struct FloorCounts {
  long Directories = 0;
  long Entries = 0;
  long Attributes = 0;
  long Records = 0;
};

// The extended attribute called attribute of the entry called name in the
// open directory: one call.
long ReadEntryAttribute(int directory, const char* name, const char* attribute, bool byDescriptor,
                        char* buffer, std::size_t size) {
  if (byDescriptor) {
    XattrArguments arguments;
    arguments.Value = reinterpret_cast<std::uintptr_t>(buffer);
    arguments.Size = static_cast<std::uint32_t>(size);
    return syscall(GetXattrAtCall, directory, name, AT_SYMLINK_NOFOLLOW, attribute, &arguments,
                   sizeof arguments);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(directory) + "/" + name;
  return lgetxattr(path.c_str(), attribute, buffer, size);
}

// One readdir pass over the open directory (which it closes), one getxattr
// per entry and one more for a file marked backed up when records are read,
// then the same for each subdirectory, opened from this one.
void WalkFloor(int directory, bool byDescriptor, bool records, FloorCounts& counts) {
  DIR* listing = fdopendir(directory);
  if (listing == nullptr) {
    close(directory);
    return;
  }
  ++counts.Directories;
  std::vector<std::string> subdirectories;
  char buffer[256];
  while (const dirent* found = readdir(listing)) {
    const char* name = found->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
      continue;
    ++counts.Entries;
    const long got =
        ReadEntryAttribute(directory, name, "user.DOSATTRIB", byDescriptor, buffer, sizeof buffer);
    if (got >= 0) {
      ++counts.Attributes;
      const std::optional<std::uint8_t> byte =
          ParseDosAttributeText(std::string_view(buffer, static_cast<std::size_t>(got)));
      if (records && found->d_type == DT_REG && byte && (*byte & 0x20) == 0) {
        ReadEntryAttribute(directory, name, "user.stashfix.backup", byDescriptor, buffer,
                           sizeof buffer);
        ++counts.Records;
      }
    }
    if (found->d_type == DT_DIR)
      subdirectories.emplace_back(name);
  }
  for (const std::string& name : subdirectories) {
    const int child =
        openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (child >= 0)
      WalkFloor(child, byDescriptor, records, counts);
  }
  closedir(listing);
}

// The floor walker over the whole tree; byDescriptor as the kernel offers.
FloorCounts RunFloorWalker(const fs::path& root, bool byDescriptor, bool records) {
  FloorCounts counts;
  const int top = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) {
    std::perror(("bench_folder_run: " + root.string()).c_str());
    std::exit(1);
  }
  WalkFloor(top, byDescriptor, records, counts);
  return counts;
}

// True when the kernel answers getxattrat (Linux 6.13 on).
bool KernelHasGetXattrAt(const fs::path& root) {
  if (GetXattrAtCall < 0)
    return false;
  const int top = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  char buffer[256];
  XattrArguments arguments;
  arguments.Value = reinterpret_cast<std::uintptr_t>(buffer);
  arguments.Size = sizeof buffer;
  errno = 0;
  syscall(GetXattrAtCall, top, ".", 0, "user.DOSATTRIB", &arguments, sizeof arguments);
  const bool offered = errno != ENOSYS && errno != EPERM;
  close(top);
  return offered;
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
  const bool emulatorView = !arguments.empty() && arguments.front() == "--emulator-view";
  if (emulatorView)
    arguments.erase(arguments.begin());
  const bool madeHere = arguments.empty();
  const fs::path folder = madeHere ? fs::path("folder_bench") : fs::path(arguments.front());
  if (madeHere && !fs::exists(folder.string() + ".made"))
    MakeTree(folder);
  const std::string quoted = ShellQuoted(folder.string());

  // Each round times the floor walker, the program, find and getfattr one
  // after the other; everything is in the cache (a round before them all
  // warms it).
  constexpr int Rounds = 7;
  const bool floorByDescriptor = !descriptors && KernelHasGetXattrAt(folder);
  TimedCommand("find " + quoted + " -printf '' && getfattr -R " + quoted + " > /dev/null");
  RunFloorWalker(folder, floorByDescriptor, !emulatorView);
  std::vector<double> floorTimes;
  std::vector<double> runTimes;
  std::vector<double> ratios;
  std::vector<double> findTimes;
  std::vector<double> getfattrTimes;
  FloorCounts floorCounts;
  float lastMapSeconds = 0;
  float lastSearchSeconds = 0;
  for (int round = 0; round < Rounds; ++round) {
    auto start = Clock::now();
    floorCounts = RunFloorWalker(folder, floorByDescriptor, !emulatorView);
    floorTimes.push_back(SecondsSince(start));
    // Esc stops the listing at its first page, a key answers its closing
    // line, Q quits from the menu.
    ResetProgramState();
    ResetDrives();
    ResetKeyboard();
    start = Clock::now();
    std::vector<std::string> options = {"--headless",           "--sound", "off",  "--drive",
                                        "C=" + folder.string(), "--keys",  "\\exq"};
    if (emulatorView)
      options.emplace_back("--emulator-view");
    const int status = RunStashfix(options);
    runTimes.push_back(SecondsSince(start));
    ratios.push_back(runTimes.back() / floorTimes.back());
    if (status != 0) {
      std::cerr << "bench_folder_run: the run ended with status " << status << "\n";
      return 1;
    }
    lastMapSeconds = TheRun.MapSeconds;
    lastSearchSeconds = TheRun.SearchSeconds;
    findTimes.push_back(TimedCommand("find " + quoted + " -printf ''"));
    getfattrTimes.push_back(TimedCommand("getfattr -R " + quoted + " > /dev/null"));
  }
  const double ratio = Median(ratios);

  std::printf("folder                     %s\n", folder.string().c_str());
  std::printf("attributes read by        %s\n",
              descriptors ? "a descriptor per entry" : "getxattrat where the kernel has it");
  std::printf("backup records             %s\n",
              emulatorView ? "not read (--emulator-view)" : "read for files marked backed up");
  std::printf("directories mapped         %d (root included)\n", TheScan.MappedCount);
  std::printf("directories to back up     %d (%s)\n", TheScan.BackupCount,
              argc > 1 || TheScan.BackupCount == ExpectedBackupDirectories ? "as made"
                                                                           : "NOT as made: 2000");
  std::printf("MapSeconds                 %.3f s (last round)\n",
              static_cast<double>(lastMapSeconds));
  std::printf("SearchSeconds              %.3f s (last round)\n",
              static_cast<double>(lastSearchSeconds));
  std::printf("whole run, start to quit   %.3f s (median of %d)\n", Median(runTimes), Rounds);
  std::printf(
      "floor walker               %.3f s (median; %ld directories, %ld entries, "
      "%ld attributes, %ld backup records, by %s)\n",
      Median(floorTimes), floorCounts.Directories, floorCounts.Entries, floorCounts.Attributes,
      floorCounts.Records, floorByDescriptor ? "getxattrat" : "lgetxattr of /proc/self/fd paths");
  std::printf(
      "run / floor walker         %.3f (median of the rounds' ratios; %.3f to %.3f; "
      "goal <= 1.2: %s)\n",
      ratio, *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()), ratio <= 1.2 ? "met" : "NOT met");
  std::printf("peak memory (VmHWM)        %.1f MiB\n",
              static_cast<double>(PeakResidentKib()) / 1024.0);
  std::printf("find FOLDER -printf ''     %.3f s (median)\n", Median(findTimes));
  std::printf("getfattr -R FOLDER         %.3f s (median)\n", Median(getfattrTimes));
  return madeHere && TheScan.BackupCount != ExpectedBackupDirectories ? 1 : 0;
}
