// Full paths made from what a command line names.
#include "dos/shell/dos_paths.h"

#include <vector>

#include "platform/core/ascii_text.h"
#include "platform/core/dos_error.h"
#include "platform/core/dos_names.h"
#include "platform/drives/dos_drives.h"

namespace stashfix::dos {

namespace {

// Builds full DOS paths from typed ones and takes them apart again, working on text alone.
// FullPathOf cuts a path into names with NamesOf, resolves them on a list and joins them behind
// the drive's root; of the drives it asks only whether one is mapped and its current directory.
bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The names of a path's part after its drive, in order, "" ones left out.
std::vector<std::string> NamesOf(std::string_view path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // Runs of separators and one at the end yield no names: "\A\\B\" gives A and B.
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end]))
      ++end;
    if (end > start)
      names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace

std::string FullPathOf(std::string_view path) {
  char letter = CurrentDrive();
  if (path.size() >= 2 && path[1] == ':') {
    letter = UpperAscii(path[0]);
    path.remove_prefix(2);
  }
  if (!IsDriveLetter(letter) || !DriveIsMapped(letter))
    RaiseDosError(DeviceUnavailableError, "FullPathOf");
  std::vector<std::string> names;
  // A relative path starts from the directory of its own drive, so "A:X" uses that of A:. The 3
  // skips "C:\"; at the root nothing remains and the list starts empty.
  if (path.empty() || !IsSeparator(path.front()))
    names = NamesOf(std::string_view(CurrentDirectory(letter)).substr(3));
  for (const std::string& name : NamesOf(path)) {
    if (name == "..") {
      if (names.empty())
        RaiseDosError(PathNotFoundError, "FullPathOf");
      // Removes the name before it: UTIL, "..", NEW leaves NEW.
      names.pop_back();
    } else if (name != ".") {
      names.push_back(ToUpper(name));
    }
  }
  std::string full = DriveRootPath(letter);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0)
      full += '\\';
    full += names[i];
  }
  return full;
}

std::string JoinedPath(std::string_view directory, std::string_view name) {
  std::string joined(directory);
  // A root already ends in a separator and gets no second one.
  if (joined.empty() || !IsSeparator(joined.back()))
    joined += '\\';
  joined += name;
  return joined;
}

std::string DirectoryPartOf(std::string_view fullPath) {
  const std::size_t last = fullPath.find_last_of("\\/");
  if (last == std::string_view::npos)
    return std::string(fullPath);
  // The root keeps its backslash: "C:\".
  return std::string(fullPath.substr(0, last == 2 ? 3 : last));
}

std::string LastNameOf(std::string_view fullPath) {
  const std::size_t last = fullPath.find_last_of("\\/");
  // Without a separator the whole text is the name.
  return std::string(last == std::string_view::npos ? fullPath : fullPath.substr(last + 1));
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

bool IsValidPattern(std::string_view pattern) {
  // Both searches agree for one dot and for none, so only two or more are refused.
  if (pattern.empty() || pattern.find('.') != pattern.rfind('.'))
    return false;
  for (const char c : pattern) {
    if (c != '*' && c != '?' && c != '.' && !IsDosNameCharacter(static_cast<unsigned char>(c)))
      return false;
  }
  return true;
}

}  // namespace stashfix::dos
