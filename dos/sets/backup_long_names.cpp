// The file of long names of a set's diskette, written and read.
#include "dos/sets/backup_long_names.h"

#include <cstdio>

#include "dos/sets/backup_set.h"
#include "dos/shell/command_text.h"
#include "platform/core/ascii_text.h"
#include "platform/core/percent_coding.h"

namespace stashfix::dos {

namespace {

// Builds the text of a long-name file from a map and parses such text back into a map. One rule,
// Escaped, serves the writer, the reader and the size count, so the three agree on which bytes
// take the %XX form. The writer puts out what it is given, while the reader checks the heading,
// line ends, paths and names and gives up the whole text at the first fault.
constexpr std::string_view Heading = "STASHFIX LONGNAME 1";
constexpr std::string_view LineEnd = "\r\n";
constexpr std::size_t MaxNameBytes = 255;

// Tab, CR and LF fall below 0x21, so a name can never end its own field or line; bytes from 0x80
// up pass unchanged.
bool Escaped(unsigned char byte) {
  return byte < 0x21 || byte == '%' || byte == 0x7F;
}

// The bytes of a name as the file keeps them, and the name of such bytes.
std::string EscapedName(std::string_view name) {
  return PercentEncoded(name, [](unsigned char byte) { return !Escaped(byte); });
}

std::optional<std::string> Unescaped(std::string_view text) {
  return PercentDecoded(text, [](unsigned char byte) { return !Escaped(byte); });
}

bool IsHoldableName(std::string_view name) {
  // Tested on the decoded name, since a '/' or NUL written as %2F or %00 shows only then.
  return !name.empty() && name.size() <= MaxNameBytes && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace

std::string BackupLongNameFileName(int sequence) {
  return "LONGNAME." + ThreeDigits(sequence);
}

std::string LongNameFileBytes(const BackupLongNames& names) {
  std::string bytes = std::string(Heading) + std::string(LineEnd);
  for (const auto& [path, name] : names) {
    bytes += path;
    bytes += '\t';
    bytes += EscapedName(name);
    bytes += LineEnd;
  }
  return bytes;
}

std::optional<BackupLongNames> ReadLongNameFile(std::string_view bytes, std::string& problem) {
  BackupLongNames names;
  std::size_t at = 0;
  int number = 0;
  while (at < bytes.size()) {
    ++number;
    const std::size_t end = bytes.find(LineEnd, at);
    if (end == std::string_view::npos) {
      problem = "line " + std::to_string(number) + " has no end";
      return std::nullopt;
    }
    const std::string_view line = bytes.substr(at, end - at);
    at = end + LineEnd.size();
    if (number == 1) {
      if (line != Heading) {
        problem = "it is not a file of long names";
        return std::nullopt;
      }
      continue;
    }
    const std::string where = "line " + std::to_string(number);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
      problem = where + " has no tab";
      return std::nullopt;
    }
    const std::string path(line.substr(0, tab));
    // The empty path is tested apart because IsValidBackupPath takes it as the root, which has no
    // long name.
    if (path.empty() || !IsValidBackupPath(path) || path != ToUpper(path)) {
      problem = where + " names no DOS path";
      return std::nullopt;
    }
    const std::optional<std::string> name = Unescaped(line.substr(tab + 1));
    if (!name || !IsHoldableName(*name)) {
      problem = where + " holds no name a drive can hold";
      return std::nullopt;
    }
    if (!names.emplace(path, *name).second) {
      problem = where + " names " + path + " again";
      return std::nullopt;
    }
  }
  // Only empty input leaves number at 0; a heading alone gives an empty map, which is no failure.
  if (number == 0) {
    problem = "it is empty";
    return std::nullopt;
  }
  return names;
}

// Must match what LongNameFileBytes writes for one entry, without the heading: "A.TXT" with "a
// b.txt" takes 5 + 1 + 2 for path, tab and line end and 6 + 3 for the name, 17 in all.
std::size_t LongNameLineBytes(const std::string& path, const std::string& name) {
  std::size_t bytes = path.size() + 1 + LineEnd.size();
  for (const char c : name)
    bytes += Escaped(static_cast<unsigned char>(c)) ? 3 : 1;
  return bytes;
}

std::string LongNamePathOf(std::string_view directory, std::string_view name) {
  return directory.empty() ? std::string(name) : std::string(directory) + "\\" + std::string(name);
}

}  // namespace stashfix::dos
