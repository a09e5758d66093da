// Feeds arbitrary bytes to the DOS drive code as a mapped drive and walks
// whatever it finds: every failure must be a DosError.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_drives.h"
#include "platform/dos_error.h"

namespace {

constexpr int MaxDepth = 6;
constexpr std::size_t MaxNamesPerDirectory = 300;

void Walk(const std::string& directory, int depth) {
  std::vector<std::string> names;
  try {
    ChangeDirectory(directory);
    CurrentDirectory('C');
    for (std::string name = FindFirstEntry(directory + "\\*.*", 0x3F);
         !name.empty() && names.size() < MaxNamesPerDirectory; name = FindNextEntry()) {
      names.push_back(name);
    }
    FindFirstEntry(directory + "\\*.   ", 0x10);
    FindNextEntry();
  } catch (const DosError&) {
    return;
  }
  for (const std::string& name : names) {
    std::string path = directory + "\\" + name;
    try {
      std::uint8_t attributes = GetAttributes(path);
      if ((attributes & 0x18) == 0x10 && depth < MaxDepth)
        Walk(path, depth + 1);
    } catch (const DosError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ResetDrives();
  try {
    MapDriveImage('C', std::string(reinterpret_cast<const char*>(data), size));
    SelectDrive('C');
  } catch (const DosError&) {
    return 0;
  }
  Walk("C:", 0);
  try {
    ChangeDirectory("..");
  } catch (const DosError&) {
  }
  ResetDrives();
  return 0;
}
