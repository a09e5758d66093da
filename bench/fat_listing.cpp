// Lists every directory of a large FAT32 volume the way the mapping and the
// backup search do (find first / find next, then the attribute byte of every
// entry by its full path) and prints entries per second, the whole run's
// time and peak memory, beside the time `mattrib -/` takes over the same image.
//
//   bench_fat_listing [IMAGE]   (default: bench/make_large_volume.sh 1, built
//                                once into the current folder as large_volume.img)
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "tests/support/stashfix_names.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string PeakMemory() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0)
      return line.substr(6);
  }
  return " unknown";
}

struct PassResult {
  long Directories = 0;
  long Entries = 0;
  long ArchiveOnly = 0;  // entries whose attribute byte is exactly 0x20
  double Seconds = 0;
};

// Every directory breadth first from the root: each listed with mask 0x16
// (everything but the label), each entry's attributes queried.
PassResult ListEverything() {
  PassResult result;
  Clock::time_point start = Clock::now();
  std::deque<std::string> queue{"C:"};
  while (!queue.empty()) {
    std::string directory = queue.front();
    queue.pop_front();
    ++result.Directories;
    for (std::string name = FindFirstEntry(directory + "\\*.*", 0x16); !name.empty();
         name = FindNextEntry()) {
      std::string path = directory + "\\" + name;
      std::uint8_t attributes = GetAttributes(path);
      ++result.Entries;
      if (attributes == ArchiveAttribute)
        ++result.ArchiveOnly;
      if ((attributes & DirectoryAttribute) != 0)
        queue.push_back(path);
    }
  }
  result.Seconds = SecondsSince(start);
  return result;
}

void PrintPass(const char* what, const PassResult& pass) {
  std::cout << what << ": " << pass.Directories << " directories, " << pass.Entries << " entries ("
            << pass.ArchiveOnly << " with attribute 0x20) in " << pass.Seconds
            << " s = " << static_cast<long>(static_cast<double>(pass.Entries) / pass.Seconds)
            << " entries/s\n";
}

}  // namespace

int main(int argc, char** argv) {
  Clock::time_point processStart = Clock::now();
  std::string image = argc > 1 ? argv[1] : "large_volume.img";
  if (argc <= 1 && !std::filesystem::exists(image)) {
    std::cout << "building " << image << " with make_large_volume.sh 1\n";
    std::string build =
        "bash '" STASHFIX_SOURCE_DIR "/bench/make_large_volume.sh' 1 '" + image + "'";
    if (std::system(build.c_str()) != 0) {
      std::cerr << "make_large_volume.sh failed\n";
      return 1;
    }
    processStart = Clock::now();
  }
  try {
    MapDrive('C', image);
    SelectDrive('C');
    PrintPass("first listing (directories read from the image)", ListEverything());
    PrintPass("second listing (directories kept in memory)", ListEverything());
  } catch (const DosError& error) {
    std::cerr << error.Place << ": " << error.Message << "\n";
    return 1;
  }
  double processSeconds = SecondsSince(processStart);
  std::string memory = PeakMemory();

  Clock::time_point mattribStart = Clock::now();
  std::string mattrib = "MTOOLS_SKIP_CHECK=1 mattrib -i '" + image + "' -/ ::/ >/dev/null";
  int mattribStatus = std::system(mattrib.c_str());
  double mattribSeconds = SecondsSince(mattribStart);

  std::cout << "whole run (map, both listings): " << processSeconds << " s, peak memory" << memory
            << "\n";
  std::cout << "mattrib -/ over the same image: " << mattribSeconds << " s"
            << (mattribStatus == 0 ? "" : " (it failed)") << "\n";
  return 0;
}
