// Feeds arbitrary bytes to the DOS drive code as a mapped drive, walks
// whatever it finds, then writes to it: files created, appended to, cut,
// deleted, attributes and dates changed, a directory made and removed, the
// label set. Every failure must be a DosError; no write may land outside the
// volume, and the bytes of the image outside it must stay as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "platform/fat/volume_file.h"

using namespace stashfix::drives;

namespace {

constexpr int MaxDepth = 6;
constexpr std::size_t MaxNamesPerDirectory = 300;
constexpr std::size_t MaxWrittenPaths = 12;

template <typename Operation>
void Try(Operation operation) {
  try {
    operation();
  } catch (const DosError&) {
  }
}

void Walk(const std::string& directory, int depth, std::vector<std::string>& paths) {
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
    if (paths.size() < MaxWrittenPaths)
      paths.push_back(path);
    try {
      std::uint8_t attributes = GetAttributes(path);
      if ((attributes & 0x18) == 0x10 && depth < MaxDepth)
        Walk(path, depth + 1, paths);
    } catch (const DosError&) {
    }
  }
}

void WriteFileOf(const std::string& path, std::size_t length) {
  const int handle = CreateFile(path);
  const std::string bytes(length, 'f');
  Try([&] {
    WriteFile(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  });
  CloseFile(handle);
}

// Changes what the walk found, and adds to it.
void WriteTo(const std::vector<std::string>& paths) {
  Try([] { WriteFileOf("C:\\FUZZ.TXT", 5000); });
  Try([] { MakeDirectory("C:\\FUZZDIR"); });
  Try([] { WriteFileOf("C:\\FUZZDIR\\INSIDE", 700); });
  for (const std::string& path : paths) {
    Try([&] { SetAttributes(path, 0x20); });
    Try([&] { SetEntryStamp(path, DosStamp{0x2021, 0x1234}); });
    Try([&] {
      const int handle = OpenFile(path, FileAccess::ReadWrite);
      Try([&] {
        std::uint8_t buffer[64];
        ReadFile(handle, buffer, sizeof buffer);
        SeekFile(handle, 0, SeekOrigin::End);
        WriteFile(handle, reinterpret_cast<const std::uint8_t*>("appended"), 8);
        SeekFile(handle, FileSize(handle) / 2, SeekOrigin::Start);
        WriteFile(handle, nullptr, 0);
      });
      CloseFile(handle);
    });
    Try([&] { MakeDirectory(path + "\\NEWDIR"); });
    Try([&] { RemoveDirectory(path + "\\NEWDIR"); });
  }
  Try([] { SetVolumeLabel('C', "FUZZ"); });
  Try([] { GetDriveSpace('C'); });
  for (const std::string& path : paths)
    Try([&] { DeleteFile(path); });
  Try([] { DeleteFile("C:\\FUZZDIR\\INSIDE"); });
  Try([] { RemoveDirectory("C:\\FUZZDIR"); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ResetDrives();
  EnableDriveWriting();
  const std::string input(reinterpret_cast<const char*>(data), size);
  try {
    MapDriveImage('C', input);
    SelectDrive('C');
  } catch (const DosError&) {
    return 0;
  }
  std::vector<std::string> paths;
  Walk("C:", 0, paths);
  Try([] { ChangeDirectory("C:\\"); });
  StartVolumeWriteLog();
  WriteTo(paths);
  const std::vector<VolumeWriteRecord> log = TakeVolumeWriteLog();
  const DriveImageBytes image = MappedImageBytes('C');
  // Every write inside the volume; every byte outside it as it was.
  for (const VolumeWriteRecord& record : log) {
    if (!record.Flush &&
        (record.ImageOffset < image.VolumeOffset ||
         record.ImageOffset + record.Length > image.VolumeOffset + image.VolumeSize)) {
      std::abort();
    }
  }
  if (image.Bytes.size() != input.size() ||
      image.Bytes.compare(0, image.VolumeOffset, input, 0, image.VolumeOffset) != 0 ||
      image.Bytes.compare(image.VolumeOffset + image.VolumeSize, std::string::npos, input,
                          image.VolumeOffset + image.VolumeSize, std::string::npos) != 0) {
    std::abort();
  }
  ResetDrives();
  return 0;
}
