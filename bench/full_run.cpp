// The whole program, start to quit, on a large volume: the map and search
// times the program measures itself, the wall time and peak memory of the
// run, and beside them the time mattrib takes to list the same volume's
// archive-only files and the time to read the image once from the page cache.
//
//   bench_full_run [IMAGE]
//
// Without IMAGE the volume is built by bench/make_large_volume.sh (seed 1)
// as large_volume.img in the current folder, unless it is there already.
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
#include "platform/pc/keyboard.h"
#include "run/run_values.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Wall time of a shell command, in seconds; its status must be 0.
double TimedCommand(const std::string& command) {
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = SecondsSince(start);
  if (status != 0) {
    std::cerr << "bench_full_run: failed (" << status << "): " << command << "\n";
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

}  // namespace

int main(int argc, char** argv) {
  std::string image = argc > 1 ? argv[1] : "large_volume.img";
  if (argc <= 1 && !std::filesystem::exists(image)) {
    std::cout << "building " << image << " with bench/make_large_volume.sh 1 ...\n";
    TimedCommand("bash " +
                 ShellQuoted(std::string(STASHFIX_SOURCE_DIR) + "/bench/make_large_volume.sh") +
                 " 1 " + ShellQuoted(image));
  }
  const std::string quotedImage = ShellQuoted(image);

  // Each figure is the best of Rounds runs, so that other work on the
  // machine does not decide the comparison. The page cache is warm throughout.
  constexpr int Rounds = 5;
  TimedCommand("cat " + quotedImage + " > /dev/null");
  double cacheReadSeconds = 1e9;
  for (int round = 0; round < Rounds; ++round)
    cacheReadSeconds =
        std::min(cacheReadSeconds, TimedCommand("cat " + quotedImage + " > /dev/null"));

  // mattrib lists every file and directory with its attributes; the filter
  // keeps the files whose attribute byte is exactly 0x20.
  const std::string archiveOnly = std::filesystem::temp_directory_path() / "bench_archive_only.txt";
  double mattribSeconds = 1e9;
  for (int round = 0; round < Rounds; ++round) {
    mattribSeconds = std::min(
        mattribSeconds, TimedCommand("MTOOLS_SKIP_CHECK=1 mattrib -/ -i " + quotedImage +
                                     " :: | grep -E '^  A {10}::' > " + ShellQuoted(archiveOnly)));
  }
  long mattribArchiveOnly = 0;
  {
    std::ifstream lines(archiveOnly);
    std::string line;
    while (std::getline(lines, line))
      ++mattribArchiveOnly;
  }

  // Esc stops the listing at its first page, a key answers its closing line,
  // Q quits from the menu. The figures printed are those of the fastest run.
  double runSeconds = 1e9;
  float bestMapSeconds = 0;
  float bestSearchSeconds = 0;
  for (int round = 0; round < Rounds; ++round) {
    ResetProgramState();
    ResetDrives();
    ResetKeyboard();
    const auto start = Clock::now();
    const int status =
        RunStashfix({"--headless", "--sound", "off", "--drive", "C=" + image, "--keys", "\\exq"});
    const double seconds = SecondsSince(start);
    if (status != 0) {
      std::cerr << "bench_full_run: the run ended with status " << status << "\n";
      return 1;
    }
    if (seconds < runSeconds) {
      runSeconds = seconds;
      bestMapSeconds = TheRun.MapSeconds;
      bestSearchSeconds = TheRun.SearchSeconds;
    }
  }
  const long peakKib = PeakResidentKib();

  const auto imageBytes = std::filesystem::file_size(image);
  std::printf("image                      %s (%.1f MiB)\n", image.c_str(),
              static_cast<double>(imageBytes) / (1024.0 * 1024.0));
  std::printf("directories mapped         %d (root included)\n", TheScan.MappedCount);
  std::printf("directories to back up     %d\n", TheScan.BackupCount);
  std::printf("MapSeconds                 %.3f s\n", static_cast<double>(bestMapSeconds));
  std::printf("SearchSeconds              %.3f s\n", static_cast<double>(bestSearchSeconds));
  std::printf("whole run, start to quit   %.3f s (best of %d)\n", runSeconds, Rounds);
  std::printf("peak memory (VmHWM)        %.1f MiB\n", static_cast<double>(peakKib) / 1024.0);
  std::printf("mattrib -/ | grep          %.3f s (%ld archive-only files)\n", mattribSeconds,
              mattribArchiveOnly);
  std::printf("cat IMAGE (page cache)     %.3f s\n", cacheReadSeconds);
  std::printf("run / mattrib              %.3f (goal <= 0.25)\n", runSeconds / mattribSeconds);
  std::printf("run / page-cache read      %.3f (goal <= 1.0)\n", runSeconds / cacheReadSeconds);
  std::printf("peak memory goal           %s (< 16 MiB)\n",
              peakKib >= 0 && peakKib < 16 * 1024 ? "met" : "NOT met");
  return 0;
}
