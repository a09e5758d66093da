// A small program for the FAT writer's stop tests: it writes to a volume
// image through the DOS file services and records what it completed, so
// that the test can stop it from outside (SIGKILL, a full host disk) and
// check what the volume holds afterwards.
//
//   fat_write_probe large IMAGE SIZE EVENTFILE
//       writes large files C:\OLDDIR\BIG1.DAT, BIG2.DAT, ... of about SIZE
//       bytes (the bytes of PatternBytes), one after another, each closed,
//       the one two before it deleted; after each step a line "closed N" or
//       "deleted N" is flushed to EVENTFILE. It runs until it is killed.
//   fat_write_probe fill IMAGE RESULTFILE
//       writes C:\OLDDIR\BIG.DAT of 600,000 bytes, then sets an attribute,
//       and writes the two error numbers (0 for none) to RESULTFILE.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "tests/support/fat_write_pattern.h"
#include "tests/support/stashfix_names.h"

namespace {

const std::uint8_t* BytesOf(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

void MapForWriting(const std::string& image) {
  EnableDriveWriting();
  MapDrive('C', image);
}

int WriteLargeFiles(const std::string& image, std::size_t size, const std::string& events) {
  MapForWriting(image);
  std::ofstream log(events);
  for (int number = 1;; ++number) {
    const std::string bytes = LargeFileBytes(number, size);
    const int handle = CreateFile(LargeFileName(number));
    for (std::size_t at = 0; at < bytes.size(); at += 4096)
      WriteFile(handle, BytesOf(bytes) + at, std::min<std::size_t>(4096, bytes.size() - at));
    CloseFile(handle);
    log << "closed " << number << std::endl;
    if (number > 2) {
      DeleteFile(LargeFileName(number - 2));
      log << "deleted " << number - 2 << std::endl;
    }
  }
}

int ErrorNumberOf(void (*operation)()) {
  try {
    operation();
  } catch (const DosError& error) {
    return error.Number;
  }
  return 0;
}

int FillUp(const std::string& image, const std::string& result) {
  MapForWriting(image);
  const int first = ErrorNumberOf([] {
    const std::string bytes = PatternBytes(600000, 1);
    const int handle = CreateFile("C:\\OLDDIR\\BIG.DAT");
    WriteFile(handle, BytesOf(bytes), bytes.size());
    CloseFile(handle);
  });
  const int later = ErrorNumberOf([] { SetAttributes("C:\\OLD.TXT", 0x21); });
  std::ofstream(result) << first << " " << later << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "large" && argc == 5)
      return WriteLargeFiles(argv[2], std::strtoul(argv[3], nullptr, 10), argv[4]);
    if (command == "fill" && argc == 4)
      return FillUp(argv[2], argv[3]);
  } catch (const DosError& error) {
    std::cerr << "fat_write_probe: " << error.Place << ": " << error.Message << "\n";
    return 4;
  }
  std::cerr << "usage: fat_write_probe large IMAGE SIZE EVENTFILE | fill IMAGE RESULTFILE\n";
  return 2;
}
