#include "report/changed_files.h"

#include <cstdio>
#include <string_view>

#include "platform/core/codepage.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"

namespace stashfix::report {

namespace {

// Every ordinary file, read-only ones included; no hidden or system file and
// no subdirectory.
constexpr std::uint8_t FileMask = ArchiveAttribute;

std::string PathIn(const std::string& directory, const std::string& name) {
  return directory.back() == '\\' ? directory + name : directory + "\\" + name;
}

// The name Linux gives the entry at path, called name in DOS.
std::string LinuxNameOf(const std::string& path, const std::string& name) {
  const std::optional<std::string> longName = GetLongName(path);
  return longName ? *longName : Cp437ToUtf8(name);
}

// The directory's path from the drive's root in Linux names, each followed
// by '/' ("" for the root, "WORK/Old Letters/").
std::string LongDirectoryPath(const std::string& path) {
  // "C:\": the names start after the drive's root.
  constexpr std::size_t rootLength = 3;
  std::string longPath;
  std::size_t start = rootLength;
  while (start < path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos)
      end = path.size();
    longPath += LinuxNameOf(path.substr(0, end), path.substr(start, end - start)) + "/";
    start = end + 1;
  }
  return longPath;
}

}  // namespace

std::vector<ChangedFile> ListChangedFiles(const std::string& path) {
  std::vector<ChangedFile> files;
  const std::string pattern = path.back() == '\\' ? path + "*.*" : path + "\\*.*";
  for (std::string name = FindFirstEntry(pattern, FileMask); !name.empty();
       name = FindNextEntry()) {
    const EntryDetails details = FoundEntryDetails();
    if (details.Attributes != ArchiveAttribute)
      continue;
    ChangedFile file;
    file.Name = name;
    file.Size = details.Size;
    file.Stamp = details.Stamp;
    files.push_back(file);
  }
  // The long names once the search is over.
  if (!files.empty()) {
    const std::string directory = LongDirectoryPath(path);
    for (ChangedFile& file : files) {
      file.LongName = GetLongName(PathIn(path, file.Name));
      file.LongPath = directory + (file.LongName ? *file.LongName : Cp437ToUtf8(file.Name));
    }
  }
  return files;
}

std::string ChangedFileDateText(DosStamp stamp) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", DosYear(stamp.Date), DosMonth(stamp.Date),
                DosDay(stamp.Date));
  return text;
}

std::string ChangedFileTimeText(DosStamp stamp) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", DosHours(stamp.Time), DosMinutes(stamp.Time),
                DosSeconds(stamp.Time));
  return text;
}

}  // namespace stashfix::report
