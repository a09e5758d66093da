// BACKUP of a whole volume onto a diskette box by stashfix-dos, beside
// mcopy copying the same tree out of the same image: the files and bytes a
// second of each, and the diskettes the set took. BACKUP runs on a copy of
// the volume, since it clears the archive bits.
//
//   bench_backup_run [STASHFIX_DOS [VOLUME]]
//
// STASHFIX_DOS defaults to the stashfix-dos built beside the benchmarks.
// Without VOLUME a 64 MB FAT16 volume is made as backup_bench.img in the
// current folder, unless it is there already: 40 directories of 50 files
// each, of 0 to 40,000 bytes (2,000 files, about 40 MB).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/support/shell_quoted.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Directories = 40;
constexpr int FilesPerDirectory = 50;

// Wall time of a shell command, in seconds; exits the benchmark when it fails.
double TimedCommand(const std::string& command) {
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != 0) {
    std::cerr << "bench_backup_run: failed (" << status << "): " << command << "\n";
    std::exit(1);
  }
  return seconds;
}

void MakeVolume(const std::string& image) {
  const std::string tree = image + ".tree";
  fs::remove_all(tree);
  for (int d = 0; d < Directories; ++d) {
    char directory[16];
    std::snprintf(directory, sizeof directory, "DIR%02d", d);
    fs::create_directories(tree + "/" + directory);
    for (int f = 0; f < FilesPerDirectory; ++f) {
      char name[16];
      std::snprintf(name, sizeof name, "FILE%02d.DAT", f);
      const std::size_t size = static_cast<std::size_t>((d * FilesPerDirectory + f) * 7919 % 40001);
      std::string bytes(size, '\0');
      for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(f)) % 251);
      std::ofstream(tree + "/" + directory + "/" + name, std::ios::binary) << bytes;
    }
  }
  TimedCommand("mkfs.fat -C -F 16 -n BENCH " + ShellQuoted(image) + " 65536 >/dev/null");
  std::string command = "MTOOLS_SKIP_CHECK=1 mcopy -s -i " + ShellQuoted(image);
  for (int d = 0; d < Directories; ++d) {
    char directory[16];
    std::snprintf(directory, sizeof directory, "/DIR%02d", d);
    command += " " + ShellQuoted(tree + directory);
  }
  TimedCommand(command + " ::/");
  fs::remove_all(tree);
}

void Report(const char* what, double seconds, long long files, long long bytes) {
  std::printf("%-28s %8.3f s %10.0f files/s %8.2f MB/s\n", what, seconds,
              static_cast<double>(files) / seconds, static_cast<double>(bytes) / 1e6 / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dos =
      argc > 1
          ? argv[1]
          : (fs::path(argv[0]).parent_path() / ".." / "stashfix-dos").lexically_normal().string();
  std::string image = argc > 2 ? argv[2] : "backup_bench.img";
  if (argc <= 2 && !fs::exists(image))
    MakeVolume(image);
  image = fs::absolute(image).string();
  const std::string work = fs::absolute("backup_bench.work").string();
  fs::remove_all(work);
  fs::create_directories(work + "/copied");

  // mcopy: the tree copied out of the image into a folder.
  const double copySeconds =
      TimedCommand("MTOOLS_SKIP_CHECK=1 mcopy -s -n -i " + ShellQuoted(image) + " ::/ " +
                   ShellQuoted(work + "/copied/"));
  long long files = 0;
  long long bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(work + "/copied")) {
    if (entry.is_regular_file()) {
      ++files;
      bytes += static_cast<long long>(entry.file_size());
    }
  }

  // BACKUP C:\*.* A: /S of a copy of the image, a key waiting for every prompt.
  fs::copy_file(image, work + "/source.img");
  std::ofstream(work + "/keys") << std::string(1000, 'x');
  const double backupSeconds = TimedCommand(
      ShellQuoted(dos) + " --drive " + ShellQuoted("C=" + work + "/source.img") + " --diskettes " +
      ShellQuoted("A=" + work + "/box") + " /C 'BACKUP C:\\*.* A: /S' <" +
      ShellQuoted(work + "/keys") + " >" + ShellQuoted(work + "/backup.log"));
  int diskettes = 0;
  for (const auto& entry : fs::directory_iterator(work + "/box")) {
    (void)entry;
    ++diskettes;
  }

  std::printf("%lld files, %lld bytes\n", files, bytes);
  Report("mcopy -s out of the image", copySeconds, files, bytes);
  Report("BACKUP onto diskettes", backupSeconds, files, bytes);
  std::printf("BACKUP took %d diskettes, %.2f times the time of mcopy\n", diskettes,
              backupSeconds / copySeconds);
  fs::remove_all(work);
  return 0;
}
