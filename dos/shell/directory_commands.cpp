// CD, DIR and ATTRIB.
#include "dos/shell/directory_commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dos/shell/command_text.h"
#include "dos/shell/dos_paths.h"
#include "platform/core/ascii_text.h"
#include "platform/core/dos_date_time.h"
#include "platform/core/dos_error.h"
#include "platform/core/dos_names.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "platform/pc/console.h"

namespace stashfix::dos {

int RunChangeDirectory(const CommandWords& words) {
  if (words.Arguments.size() > 1 || !words.Switches.empty()) {
    WriteConsoleLine(words.Switches.empty() ? TooManyParametersMessage : InvalidParameterMessage);
    return 1;
  }
  try {
    if (words.Arguments.empty()) {
      WriteConsoleLine(CurrentDirectory(CurrentDrive()));
      return 0;
    }
    const std::string& path = words.Arguments.front();
    if (path.size() == 2 && path[1] == ':') {
      const char letter = UpperAscii(path[0]);
      if (!DriveIsMapped(letter)) {
        WriteConsoleLine(InvalidDriveMessage);
        return 1;
      }
      WriteConsoleLine(CurrentDirectory(letter));
      return 0;
    }
    ChangeDirectory(path);
    return 0;
  } catch (const DosError& error) {
    WriteConsoleLine(error.Number == DeviceUnavailableError ? std::string(InvalidDriveMessage)
                     : error.Number == PathNotFoundError    ? std::string("Invalid directory")
                                                            : DosMessageOf(error));
    return 1;
  }
}

namespace {

// Every entry but the volume label: hidden, system and directories too.
constexpr std::uint8_t AnyEntryMask = HiddenAttribute | SystemAttribute | DirectoryAttribute;

// A Ctrl+C seen between two entries: the command stops there.
struct CommandStopped {};

void StopAtBreak() {
  if (ConsoleBreakArrived())
    throw CommandStopped{};
}

// What a command's path argument names: a directory with a name pattern
// in it, or a directory as a whole ("C:", "\", "UTIL\", "..").
struct SearchTarget {
  std::string Directory;  // full path, "C:\UTIL"
  std::string Pattern;    // the last name as typed, upper-cased; "" for a whole directory
  std::string FullPath;   // the whole path, full
};

SearchTarget TargetOf(std::string_view typed) {
  SearchTarget target;
  target.FullPath = FullPathOf(typed);
  const std::size_t lastStart = typed.find_last_of("\\/:");
  const std::string_view lastTyped =
      lastStart == std::string_view::npos ? typed : typed.substr(lastStart + 1);
  if (lastTyped.empty() || lastTyped == "." || lastTyped == ".." || target.FullPath.size() == 3) {
    target.Directory = target.FullPath;
    return target;
  }
  target.Directory = DirectoryPartOf(target.FullPath);
  target.Pattern = LastNameOf(target.FullPath);
  return target;
}

bool IsDirectoryPath(const std::string& fullPath) {
  try {
    return (GetAttributes(fullPath) & DirectoryAttribute) != 0;
  } catch (const DosError&) {
    return false;
  }
}

// The entries of directory that match pattern and mask, in disk order,
// read whole before anything else searches.
std::vector<EntryDetails> MatchingEntries(const std::string& directory, const std::string& pattern,
                                          std::uint8_t mask) {
  std::vector<EntryDetails> entries;
  for (std::string name = FindFirstEntry(JoinedPath(directory, pattern), mask); !name.empty();
       name = FindNextEntry()) {
    StopAtBreak();
    entries.push_back(FoundEntryDetails());
  }
  return entries;
}

// The names of the directories in directory, hidden and system ones too.
std::vector<std::string> SubdirectoriesOf(const std::string& directory) {
  std::vector<std::string> names;
  for (const EntryDetails& entry : MatchingEntries(directory, "*.*", AnyEntryMask)) {
    if ((entry.Attributes & DirectoryAttribute) != 0)
      names.push_back(entry.Name);
  }
  return names;
}

std::string RightAligned(std::string text, std::size_t width) {
  if (text.size() < width)
    text.insert(0, width - text.size(), ' ');
  return text;
}

// ---- DIR ----

// Which entries DIR lists: the search's mask, then the attribute bits an
// entry must have and those it must not.
struct AttributeFilter {
  std::uint8_t Mask = DirectoryAttribute;
  std::uint8_t Required = 0;
  std::uint8_t Refused = 0;
  bool Admits(std::uint8_t attributes) const {
    return (attributes & Required) == Required && (attributes & Refused) == 0;
  }
};

std::optional<std::uint8_t> AttributeOfLetter(char letter) {
  switch (UpperAscii(letter)) {
    case 'R':
      return ReadOnlyAttribute;
    case 'H':
      return HiddenAttribute;
    case 'S':
      return SystemAttribute;
    case 'D':
      return DirectoryAttribute;
    case 'A':
      return ArchiveAttribute;
    default:
      return std::nullopt;
  }
}

// The filter of "/A", "/A:HS", "/AH" or "/A:-D"; none for a letter DIR does not know.
std::optional<AttributeFilter> FilterOfSwitch(std::string_view switchText) {
  AttributeFilter filter;
  filter.Mask = AnyEntryMask;
  std::string_view letters = switchText.substr(2);
  if (!letters.empty() && letters.front() == ':')
    letters.remove_prefix(1);
  bool negated = false;
  for (const char letter : letters) {
    if (letter == '-' && !negated) {
      negated = true;
      continue;
    }
    const std::optional<std::uint8_t> bit = AttributeOfLetter(letter);
    if (!bit)
      return std::nullopt;
    (negated ? filter.Refused : filter.Required) |= *bit;
    negated = false;
  }
  if (negated)
    return std::nullopt;
  return filter;
}

struct DirectoryOptions {
  bool Subdirectories = false;  // /S
  bool Wide = false;            // /W
  AttributeFilter Filter;
};

// "03-05-93": month, day and the year's last two digits.
std::string DirectoryDateText(std::uint16_t date) {
  return TwoDigits(DosMonth(date)) + "-" + TwoDigits(DosDay(date)) + "-" +
         TwoDigits(DosYear(date) % 100);
}

// " 2:07p", "12:00a": the hour of a twelve-hour clock, blank-padded, and a or p.
std::string DirectoryTimeText(std::uint16_t time) {
  const int hours = DosHours(time);
  const int twelveHour = hours % 12 == 0 ? 12 : hours % 12;
  return RightAligned(std::to_string(twelveHour), 2) + ":" + TwoDigits(DosMinutes(time)) +
         (hours < 12 ? 'a' : 'p');
}

bool IsDirectoryEntry(const EntryDetails& entry) {
  return (entry.Attributes & DirectoryAttribute) != 0;
}

// The name and extension fields of a name as DIR shows them; "." and ".."
// are names without an extension.
void SplitName(const std::string& name, std::string& base, std::string& extension) {
  const std::size_t dot = name.find('.');
  if (name == "." || name == ".." || dot == std::string::npos) {
    base = name;
    extension.clear();
  } else {
    base = name.substr(0, dot);
    extension = name.substr(dot + 1);
  }
}

// "COMMAND  COM     47845 04-09-91   5:00a" or "UTIL         <DIR>     03-05-93   2:07p".
std::string EntryLine(const EntryDetails& entry) {
  std::string base;
  std::string extension;
  SplitName(entry.Name, base, extension);
  base.resize(8, ' ');
  extension.resize(3, ' ');
  std::string line = base + " " + extension;
  line += IsDirectoryEntry(entry) ? std::string(" <DIR>     ")
                                  : RightAligned(std::to_string(entry.Size), 10) + " ";
  line += DirectoryDateText(entry.Stamp.Date) + "  " + DirectoryTimeText(entry.Stamp.Time);
  return line;
}

// The entries five to a line, each in a field of 16 columns: "README.TXT",
// "[UTIL]".
void WriteWideEntries(const std::vector<EntryDetails>& entries) {
  constexpr std::size_t fieldWidth = 16;
  constexpr std::size_t fieldsPerLine = 5;
  std::string line;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string field =
        IsDirectoryEntry(entries[i]) ? "[" + entries[i].Name + "]" : entries[i].Name;
    if (i % fieldsPerLine != fieldsPerLine - 1 && i + 1 < entries.size())
      field.resize(fieldWidth, ' ');
    line += field;
    if (i % fieldsPerLine == fieldsPerLine - 1 || i + 1 == entries.size()) {
      WriteConsoleLine(line);
      line.clear();
    }
  }
}

// "        4 file(s)      48066 bytes"
std::string CountLine(std::uint64_t count, std::uint64_t bytes) {
  return RightAligned(std::to_string(count), 9) + " file(s)" +
         RightAligned(std::to_string(bytes), 11) + " bytes";
}

// "                     9943040 bytes free"
std::string FreeLine(char letter) {
  return RightAligned(std::to_string(GetDriveSpace(letter).FreeBytes()), 28) + " bytes free";
}

// The entries "." and ".." of a directory that is not a root: the drive
// services never return them, DIR shows them as DOS keeps them, first.
// They get the directory's own date and time, which DOS gives them when
// it makes the directory.
std::vector<EntryDetails> DotEntries(const std::string& directory, const std::string& pattern,
                                     const AttributeFilter& filter) {
  std::vector<EntryDetails> dots;
  if (directory.size() <= 3 || !filter.Admits(DirectoryAttribute))
    return dots;
  const PaddedName wanted = PaddedFormOf(pattern);
  const EntryDetails own = GetEntryDetails(directory);
  for (const char* name : {".", ".."}) {
    PaddedName stored;
    stored.fill(' ');
    for (std::size_t i = 0; name[i] != '\0'; ++i)
      stored[i] = name[i];
    if (PaddedNameMatches(wanted, stored))
      dots.push_back(EntryDetails{name, DirectoryAttribute, 0, own.Stamp});
  }
  return dots;
}

// The entries of one directory that DIR shows.
std::vector<EntryDetails> ListedEntries(const std::string& directory, const std::string& pattern,
                                        const AttributeFilter& filter) {
  std::vector<EntryDetails> listed = DotEntries(directory, pattern, filter);
  for (EntryDetails& entry : MatchingEntries(directory, pattern, filter.Mask)) {
    if (filter.Admits(entry.Attributes))
      listed.push_back(std::move(entry));
  }
  return listed;
}

struct ListingTotals {
  std::uint64_t Count = 0;
  std::uint64_t Bytes = 0;
};

ListingTotals WriteEntries(const std::vector<EntryDetails>& entries, bool wide) {
  ListingTotals totals;
  if (wide)
    WriteWideEntries(entries);
  for (const EntryDetails& entry : entries) {
    if (!wide)
      WriteConsoleLine(EntryLine(entry));
    ++totals.Count;
    if (!IsDirectoryEntry(entry))
      totals.Bytes += entry.Size;
  }
  return totals;
}

// /S: each directory from this one down that holds a match, as a block of
// its own, the directories of a directory in disk order after it.
void ListTree(const std::string& directory, const std::string& pattern,
              const DirectoryOptions& options, ListingTotals& totals) {
  const std::vector<EntryDetails> entries = ListedEntries(directory, pattern, options.Filter);
  if (!entries.empty()) {
    WriteConsoleLine();
    WriteConsoleLine(" Directory of " + directory);
    WriteConsoleLine();
    const ListingTotals here = WriteEntries(entries, options.Wide);
    WriteConsoleLine(CountLine(here.Count, here.Bytes));
    totals.Count += here.Count;
    totals.Bytes += here.Bytes;
  }
  for (const std::string& name : SubdirectoriesOf(directory)) {
    StopAtBreak();
    ListTree(JoinedPath(directory, name), pattern, options, totals);
  }
}

void WriteVolumeLines(char letter) {
  const std::string label = VolumeLabelOf(letter);
  const std::string drive(1, letter);
  WriteConsoleLine(label.empty() ? " Volume in drive " + drive + " has no label"
                                 : " Volume in drive " + drive + " is " + label);
  if (const std::optional<std::uint32_t> serial = VolumeSerialOf(letter)) {
    constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 28; shift >= 0; shift -= 4) {
      text += hexDigits[(*serial >> shift) & 0xF];
      if (shift == 16)
        text += '-';
    }
    WriteConsoleLine(" Volume Serial Number is " + text);
  }
}

// DIR's name pattern for what was typed: a directory as a whole is "*.*",
// a name without an extension stands for every extension, and one that
// starts with a '.' for every name.
std::string ListingPatternOf(const std::string& typed) {
  if (typed.empty())
    return "*.*";
  std::string pattern = typed;
  if (pattern.front() == '.')
    pattern.insert(0, "*");
  if (pattern.find('.') == std::string::npos)
    pattern += ".*";
  return pattern;
}

int ListDirectory(const std::string& typed, const DirectoryOptions& options) {
  SearchTarget target = TargetOf(typed);
  if (!target.Pattern.empty() && !HasWildcards(target.Pattern) &&
      IsDirectoryPath(target.FullPath)) {
    target.Directory = target.FullPath;
    target.Pattern.clear();
  }
  const std::string pattern = ListingPatternOf(target.Pattern);
  const char letter = target.Directory[0];
  WriteConsoleLine();
  WriteVolumeLines(letter);
  ListingTotals totals;
  if (options.Subdirectories) {
    try {
      ListTree(target.Directory, pattern, options, totals);
    } catch (const DosError& error) {
      if (error.Number != PathNotFoundError)
        throw;
    }
    if (totals.Count == 0) {
      WriteConsoleLine();
      WriteConsoleLine("File not found");
      return 1;
    }
    WriteConsoleLine();
    WriteConsoleLine("Total files listed:");
    WriteConsoleLine(CountLine(totals.Count, totals.Bytes));
    WriteConsoleLine(FreeLine(letter));
    return 0;
  }
  WriteConsoleLine(" Directory of " + target.Directory);
  WriteConsoleLine();
  std::vector<EntryDetails> entries;
  try {
    entries = ListedEntries(target.Directory, pattern, options.Filter);
  } catch (const DosError& error) {
    if (error.Number != PathNotFoundError && error.Number != FileNotFoundError)
      throw;
  }
  if (entries.empty()) {
    WriteConsoleLine("File not found");
    return 1;
  }
  totals = WriteEntries(entries, options.Wide);
  WriteConsoleLine(CountLine(totals.Count, totals.Bytes));
  WriteConsoleLine(FreeLine(letter));
  return 0;
}

// ---- ATTRIB ----

// The bits ATTRIB was asked to set and to clear.
struct AttributeChange {
  std::uint8_t Set = 0;
  std::uint8_t Cleared = 0;
  bool Any() const { return Set != 0 || Cleared != 0; }
};

// "+R", "-A", or several at once ("+R+H"); false for anything else.
bool AddChange(std::string_view word, AttributeChange& change) {
  if (word.size() < 2)
    return false;
  for (std::size_t i = 0; i < word.size(); i += 2) {
    if (i + 1 >= word.size() || (word[i] != '+' && word[i] != '-'))
      return false;
    const std::optional<std::uint8_t> bit = AttributeOfLetter(word[i + 1]);
    if (!bit || *bit == DirectoryAttribute)
      return false;
    (word[i] == '+' ? change.Set : change.Cleared) |= *bit;
  }
  return true;
}

// "  A  SHR     C:\IO.SYS": each attribute's letter in its column, or a blank.
std::string AttributeLine(std::uint8_t attributes, const std::string& path) {
  const auto letter = [attributes](std::uint8_t bit, char shown) {
    return (attributes & bit) != 0 ? shown : ' ';
  };
  std::string line = "  ";
  line += letter(ArchiveAttribute, 'A');
  line += "  ";
  line += letter(SystemAttribute, 'S');
  line += letter(HiddenAttribute, 'H');
  line += letter(ReadOnlyAttribute, 'R');
  line += "     ";
  return line + path;
}

struct AttributeRun {
  AttributeChange Change;
  bool Subdirectories = false;
  int Matched = 0;
  int ExitCode = 0;
};

// Shows or changes each match of pattern in directory, then, with /S, in
// the directories below it.
void ApplyAttributes(const std::string& directory, const std::string& pattern, AttributeRun& run) {
  // A name without wildcards may be a directory's; a pattern is for files.
  const std::uint8_t mask =
      HasWildcards(pattern) ? HiddenAttribute | SystemAttribute : AnyEntryMask;
  for (const EntryDetails& entry : MatchingEntries(directory, pattern, mask)) {
    StopAtBreak();
    ++run.Matched;
    const std::string path = JoinedPath(directory, entry.Name);
    if (!run.Change.Any()) {
      WriteConsoleLine(AttributeLine(entry.Attributes, path));
      continue;
    }
    const auto wanted =
        static_cast<std::uint8_t>((entry.Attributes | run.Change.Set) & ~run.Change.Cleared);
    try {
      SetAttributes(path, wanted);
    } catch (const DosError& error) {
      WriteConsoleLine(DosMessageOf(error) + " - " + path);
      run.ExitCode = 1;
    }
  }
  if (!run.Subdirectories)
    return;
  for (const std::string& name : SubdirectoriesOf(directory)) {
    StopAtBreak();
    ApplyAttributes(JoinedPath(directory, name), pattern, run);
  }
}

}  // namespace

int RunDirectory(const CommandWords& words) {
  DirectoryOptions options;
  for (const std::string& switchText : words.Switches) {
    if (switchText == "/S") {
      options.Subdirectories = true;
    } else if (switchText == "/W") {
      options.Wide = true;
    } else if (switchText.rfind("/A", 0) == 0) {
      const std::optional<AttributeFilter> filter = FilterOfSwitch(switchText);
      if (!filter) {
        WriteConsoleLine("Parameter format not correct - " + switchText.substr(1));
        return 1;
      }
      options.Filter = *filter;
    } else {
      WriteConsoleLine("Invalid switch - " + switchText);
      return 1;
    }
  }
  if (words.Arguments.size() > 1) {
    WriteConsoleLine(std::string(TooManyParametersMessage) + " - " + words.Arguments[1]);
    return 1;
  }
  try {
    return ListDirectory(words.Arguments.empty() ? std::string() : words.Arguments.front(),
                         options);
  } catch (const CommandStopped&) {
    return 1;
  } catch (const DosError& error) {
    WriteConsoleLine(DosMessageOf(error));
    return 1;
  }
}

int RunAttributes(const CommandWords& words) {
  AttributeRun run;
  for (const std::string& switchText : words.Switches) {
    if (switchText != "/S") {
      WriteConsoleLine("Invalid switch - " + switchText);
      return 1;
    }
    run.Subdirectories = true;
  }
  std::optional<std::string> typed;
  for (const std::string& word : words.Arguments) {
    if (word.front() == '+' || word.front() == '-') {
      if (!AddChange(word, run.Change)) {
        WriteConsoleLine("Parameter format not correct - " + word);
        return 1;
      }
    } else if (typed) {
      WriteConsoleLine(std::string(TooManyParametersMessage) + " - " + word);
      return 1;
    } else {
      typed = word;
    }
  }
  try {
    const SearchTarget target = TargetOf(typed.value_or(""));
    const std::string pattern = target.Pattern.empty() ? "*.*" : target.Pattern;
    try {
      ApplyAttributes(target.Directory, pattern, run);
    } catch (const DosError& error) {
      if (error.Number != PathNotFoundError)
        throw;
    }
    if (run.Matched == 0) {
      WriteConsoleLine("File not found - " + JoinedPath(target.Directory, pattern));
      return 1;
    }
    return run.ExitCode;
  } catch (const CommandStopped&) {
    return 1;
  } catch (const DosError& error) {
    WriteConsoleLine(DosMessageOf(error));
    return 1;
  }
}

}  // namespace stashfix::dos
