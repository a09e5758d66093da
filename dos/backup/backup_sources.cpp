// The source of a BACKUP and the files found in it.
#include "dos/backup/backup_sources.h"

#include <algorithm>

#include "dos/sets/backup_set.h"
#include "dos/shell/command_text.h"
#include "dos/shell/dos_paths.h"
#include "platform/core/ascii_text.h"
#include "platform/core/dos_error.h"
#include "platform/core/dos_names.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"

namespace stashfix::dos {

namespace {

// A search that includes the directory bit can return plain files too, so its callers test the
// attributes of each entry found.
constexpr std::uint8_t FilesOnly = HiddenAttribute | SystemAttribute;
constexpr std::uint8_t FilesAndDirectories = HiddenAttribute | SystemAttribute | DirectoryAttribute;

// The directory is relative to the root, and "" means the root itself. With an empty name the
// result keeps the backslash after the directory, which DirectoryPathOf relies on.
std::string ChildPath(char letter, std::string_view directory, std::string_view name) {
  std::string path = DriveRootPath(letter);
  if (!directory.empty())
    path += std::string(directory) + "\\";
  return path + std::string(name);
}

std::string ChildDirectory(std::string_view directory, std::string_view name) {
  return directory.empty() ? std::string(name) : std::string(directory) + "\\" + std::string(name);
}

// The stored name of the directory called name in directory, or "" when
// there is none (a file of that name is none).
std::string StoredDirectoryName(char letter, std::string_view directory, std::string_view name) {
  // Wildcards are refused before the search, as a pattern could match some other directory and
  // return its name.
  if (HasWildcards(name) || !IsValidDosName(name))
    return "";
  const std::string found = FindFirstEntry(ChildPath(letter, directory, name), FilesAndDirectories);
  if (found.empty() || (FoundEntryDetails().Attributes & DirectoryAttribute) == 0)
    return "";
  return found;
}

// Empty names are dropped, so "\A\\B\" gives A and B, and both "" and "\" give none.
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    // With no backslash left, find returns npos, which min turns into the end of the path.
    const std::size_t end = std::min(path.find('\\', start), path.size());
    if (end > start)
      names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

bool Passes(char letter, const SourceFile& file, const SourceFilter& filter) {
  if (IsRootSystemFile(file.Directory, file.Name))
    return false;
  if (filter.ArchiveOnly && (file.Attributes & ArchiveAttribute) == 0)
    return false;
  if (filter.ChangedSince) {
    const DosStamp since = *filter.ChangedSince;
    // The limit is inclusive: a file stamped exactly at the given date and time passes. Times
    // count only when the dates are equal.
    if (file.Stamp.Date < since.Date ||
        (file.Stamp.Date == since.Date && file.Stamp.Time < since.Time)) {
      return false;
    }
  }
  return filter.Excluded.empty() || SourcePathOf(letter, file) != filter.Excluded;
}

// Adds the matching files of this directory, then descends depth first. The pattern selects files
// only; subdirectories are entered whatever their names.
void FindIn(char letter, const std::string& directory, const std::string& pattern,
            const SourceFilter& filter, SourceFiles& found) {
  for (std::string name = FindFirstEntry(ChildPath(letter, directory, pattern), FilesOnly);
       !name.empty(); name = FindNextEntry()) {
    const EntryDetails details = FoundEntryDetails();
    SourceFile file{directory, details.Name, details.Attributes, details.Size, details.Stamp};
    if (Passes(letter, file, filter))
      found.Files.push_back(std::move(file));
  }
  if (!filter.Subdirectories)
    return;
  // The names are gathered before any descent, because FindNextEntry takes no handle and the
  // searches made by the recursion would disturb this one.
  std::vector<std::string> subdirectories;
  for (std::string name = FindFirstEntry(ChildPath(letter, directory, "*.*"), FilesAndDirectories);
       !name.empty(); name = FindNextEntry()) {
    if ((FoundEntryDetails().Attributes & DirectoryAttribute) != 0)
      subdirectories.push_back(name);
  }
  for (const std::string& name : subdirectories) {
    const std::string child = ChildDirectory(directory, name);
    if (child.size() > MaxBackupPathLength) {
      found.Unread.push_back({child, "the path is too long for a backup set"});
      continue;
    }
    // A failure in a subdirectory is recorded and its siblings are still searched; files found
    // before it stay in the list. An error in the starting directory is not caught here and
    // reaches the caller of FindSourceFiles.
    try {
      FindIn(letter, child, pattern, filter, found);
    } catch (const DosError& error) {
      found.Unread.push_back({child, DosMessageOf(error)});
    }
  }
}

}  // namespace

// The source is assigned only on success; on any problem the caller's value is left as it was.
SourceProblem ResolveBackupSource(std::string_view text, BackupSource& source) {
  char letter = CurrentDrive();
  std::string_view rest = text;
  if (text.size() >= 2 && text[1] == ':') {
    letter = UpperAscii(text[0]);
    rest = text.substr(2);
  }
  if (letter < 'A' || letter > 'Z' || !DriveIsMapped(letter))
    return SourceProblem::InvalidDrive;

  std::vector<std::string> directories;
  if (rest.empty() || rest.front() != '\\') {
    const std::string current = CurrentDirectory(letter);
    // Skips the drive, colon and root backslash, so the current directory must come back with at
    // least those three characters.
    directories = SplitPath(std::string_view(current).substr(3));
  }
  std::vector<std::string> names = SplitPath(rest);
  std::string pattern = "*.*";
  // The last name is a pattern unless the text ends with a backslash, or it
  // turns out to be a directory below.
  std::string last;
  if (!names.empty() && rest.back() != '\\') {
    last = names.back();
    names.pop_back();
  }
  std::string directory;
  for (const std::string& name : directories)
    directory = ChildDirectory(directory, name);
  // Moves directory one name down or up, returning false if it can't. For "..", "A\B" is cut at
  // its last backslash to "A", and "A", having none, becomes the root "".
  const auto enter = [&](const std::string& name) {
    if (name == ".")
      return true;
    if (name == "..") {
      if (directory.empty())
        return false;
      const std::size_t slash = directory.rfind('\\');
      directory.erase(slash == std::string::npos ? 0 : slash);
      return true;
    }
    const std::string stored = StoredDirectoryName(letter, directory, name);
    if (stored.empty())
      return false;
    directory = ChildDirectory(directory, stored);
    return true;
  };
  for (const std::string& name : names) {
    if (!enter(name))
      return SourceProblem::InvalidPath;
  }
  if (!last.empty()) {
    // An existing directory wins over a file pattern: "DOCS" means every file in DOCS if that is a
    // directory, otherwise files named DOCS. A name that matches nothing is no error here; the
    // search simply finds no files.
    if (last == "." || last == ".." ||
        (!HasWildcards(last) && !StoredDirectoryName(letter, directory, last).empty())) {
      if (!enter(last))
        return SourceProblem::InvalidPath;
    } else if (IsValidPattern(last)) {
      pattern = ToUpper(last);
    } else {
      return SourceProblem::InvalidPath;
    }
  }
  if (directory.size() > MaxBackupPathLength)
    return SourceProblem::InvalidPath;
  source = BackupSource{letter, directory, pattern};
  return SourceProblem::None;
}

SourceFiles FindSourceFiles(const BackupSource& source, const SourceFilter& filter) {
  SourceFiles found;
  FindIn(source.Letter, source.Directory, source.Pattern, filter, found);
  return found;
}

std::string SourcePathOf(char letter, const SourceFile& file) {
  return ChildPath(letter, file.Directory, file.Name);
}

// Leaves out the drive: A.TXT in DOCS shows as "\DOCS\A.TXT".
std::string ShownPathOf(const SourceFile& file) {
  return "\\" + ChildDirectory(file.Directory, file.Name);
}

std::string DirectoryPathOf(char letter, std::string_view directory) {
  return ChildPath(letter, directory, "");
}

}  // namespace stashfix::dos
