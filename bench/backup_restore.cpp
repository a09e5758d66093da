// BACKUP and RESTORE of our DOS on a large volume, beside mcopy of the same
// tree: a whole-drive backup (BACKUP C:\*.* A: /S) of a copy of the volume
// onto a box of diskette images, then a restore of that set (RESTORE A:
// D:\*.* /S) onto a fresh empty FAT32 image; and mcopy -s of the tree out of
// the volume and into a fresh image. Prints files and bytes a second of each.
//
//   bench_backup_restore [IMAGE]
//
// Without IMAGE the volume is built by bench/make_large_volume.sh (seed 1)
// as large_volume.img in the current folder, unless it is there already.
// The work goes to the folder backup_restore_work beside it.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "tests/support/shell_quoted.h"

namespace {

using Clock = std::chrono::steady_clock;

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

void PrintRate(const std::string& what, double seconds, const TreeCount& count) {
  std::cout << std::left << std::setw(44) << what << std::right << std::fixed
            << std::setprecision(2) << std::setw(8) << seconds << " s  " << std::setw(9)
            << std::setprecision(0) << static_cast<double>(count.Files) / seconds << " files/s  "
            << std::setw(11) << static_cast<double>(count.Bytes) / seconds << " bytes/s\n";
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const std::string image = argc > 1 ? argv[1] : "large_volume.img";
  if (argc <= 1 && !fs::exists(image)) {
    std::cout << "building " << image << " with bench/make_large_volume.sh 1 ...\n";
    TimedCommand("bash " +
                 ShellQuoted(std::string(STASHFIX_SOURCE_DIR) + "/bench/make_large_volume.sh") +
                 " 1 " + ShellQuoted(image));
  }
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
  fs::copy_file(image, source);
  const TreeCount tree = CountImage(source);
  std::cout << "volume: " << image << ": " << tree.Files << " files, " << tree.Bytes << " bytes ("
            << tree.ArchiveFiles << " with the archive bit set)\n";

  // Each diskette's "Strike any key when ready" takes one key from the input.
  const std::string keys = (work / "keys").string();
  std::ofstream(keys) << std::string(4096, ' ');
  const double backupSeconds = TimedCommand(
      dos + " --drive C=" + ShellQuoted(source) + " --diskettes A=" + ShellQuoted(box) +
      " /C 'BACKUP C:\\*.* A: /S' <" + ShellQuoted(keys) + " >/dev/null");
  const TreeCount after = CountImage(source);
  int diskettes = 0;
  for (const auto& entry : fs::directory_iterator(box))
    diskettes += entry.path().extension() == ".IMG" ? 1 : 0;
  std::cout << "BACKUP wrote " << diskettes
            << " diskette images; archive bits left set: " << after.ArchiveFiles << "\n";

  TimedCommand("mkfs.fat -C -F 32 " + ShellQuoted(target) + " " + size + " >/dev/null");
  const double restoreSeconds = TimedCommand(
      dos + " --drive D=" + ShellQuoted(target) + " --diskettes A=" + ShellQuoted(box) +
      " /C 'RESTORE A: D:\\*.* /S' <" + ShellQuoted(keys) + " >/dev/null");
  const TreeCount restored = CountImage(target);
  std::cout << "RESTORE brought back " << restored.Files << " files, " << restored.Bytes
            << " bytes\n";

  fs::create_directories(copied);
  const double mcopyOutSeconds = TimedCommand("MTOOLS_SKIP_CHECK=1 mcopy -s -n -m -i " +
                                              ShellQuoted(image) + " ::/ " + ShellQuoted(copied));
  TimedCommand("mkfs.fat -C -F 32 " + ShellQuoted(mtoolsTarget) + " " + size + " >/dev/null");
  const double mcopyInSeconds =
      TimedCommand("cd " + ShellQuoted(copied) + " && MTOOLS_SKIP_CHECK=1 mcopy -s -n -m -i " +
                   ShellQuoted(mtoolsTarget) + " * ::/");

  std::cout << "\n";
  PrintRate("BACKUP C:\\*.* A: /S (onto diskette images)", backupSeconds, tree);
  PrintRate("mcopy -s of the tree out of the image", mcopyOutSeconds, tree);
  PrintRate("RESTORE A: D:\\*.* /S (onto a fresh image)", restoreSeconds, restored);
  PrintRate("mcopy -s of the tree into a fresh image", mcopyInSeconds, tree);
  fs::remove_all(work);
  return 0;
}
