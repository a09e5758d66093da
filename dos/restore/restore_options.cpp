// RESTORE's command line: drives, target path and pattern, switches, and
// the dates and times of /B, /A, /L and /E.
#include "dos/restore/restore_options.h"

#include <vector>

#include "dos/shell/date_time_text.h"
#include "dos/shell/dos_paths.h"
#include "platform/core/ascii_text.h"
#include "platform/core/dos_error.h"
#include "platform/core/dos_names.h"
#include "platform/drives/dos_drives.h"

namespace stashfix::dos {

namespace {

// The command line becomes a RestoreRequest, which is then put to each backed-up file in two
// tests: one by directory and name, one by what the target holds now. ParseRestoreRequest starts
// from an empty request and stops at the first problem, so a request is complete only when the
// returned message is "". ParseTarget keeps directories as a list of upper-case names, which lets
// ".." drop the last one before the list is joined into a path. The two tests change nothing and
// rely on the directory and pattern being settled.
constexpr std::string_view InvalidDateMessage = "Invalid date";
constexpr std::string_view InvalidTimeMessage = "Invalid time";
constexpr std::string_view InvalidPathMessage = "Invalid path";

// A drive given as "A:" (or "A:\"): its upper-case letter, or 0.
char DriveOfArgument(std::string_view argument) {
  // The letter is not checked here: "1:" gives '1', which the caller refuses as an invalid drive,
  // while 0 makes it an invalid parameter.
  if ((argument.size() == 2 || (argument.size() == 3 && argument[2] == '\\')) &&
      argument[1] == ':') {
    return UpperAscii(argument[0]);
  }
  return 0;
}

// Joins {"UTIL", "NEW"} to "UTIL\NEW"; no names give "", the form that stands for the root.
std::string PathOfNames(const std::vector<std::string>& names) {
  std::string path;
  for (const std::string& name : names)
    path += (path.empty() ? "" : "\\") + name;
  return path;
}

// The names from the root of the target's directory, "." and ".." taken
// as they go; false for a path that climbs above the root or names no
// DOS directory.
bool AddPathNames(std::string_view path, std::vector<std::string>& names) {
  std::size_t start = 0;
  // Start may equal the size after a closing backslash; that last, empty part is skipped and the
  // loop ends at the break.
  while (start <= path.size()) {
    const std::size_t end = path.find('\\', start);
    const std::string_view part =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "..") {
      // On failure the names taken so far stay changed, so a caller that only tries a path must
      // pass a copy.
      if (names.empty())
        return false;
      names.pop_back();
    } else if (!part.empty() && part != ".") {
      if (!IsValidDosName(part))
        return false;
      names.push_back(ToUpper(part));
    }
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  return true;
}

bool IsExistingDirectory(char letter, const std::vector<std::string>& names) {
  // Any DOS error counts as no directory, so a last name that cannot be looked up is treated as a
  // pattern.
  try {
    return (GetAttributes(DriveRootPath(letter) + PathOfNames(names)) & DirectoryAttribute) != 0;
  } catch (const DosError&) {
    return false;
  }
}

// The target "C:\UTIL\*.TXT", "C:", "UTIL\", "C:..\X.DOC": its drive,
// directory and pattern.
std::string ParseTarget(std::string_view target, RestoreRequest& request) {
  std::string_view path = target;
  request.Target = CurrentDrive();
  if (target.size() >= 2 && target[1] == ':') {
    request.Target = UpperAscii(target[0]);
    path = target.substr(2);
  }
  if (request.Target < 'A' || request.Target > 'Z' || !DriveIsMapped(request.Target))
    return std::string(InvalidDriveMessage);
  std::vector<std::string> names;
  // With \UTIL\NEW current, "..\X.DOC" starts from {UTIL, NEW}, drops NEW, and ends as directory
  // UTIL with pattern X.DOC.
  if (path.empty() || path.front() != '\\') {
    // Relative to the drive's current directory ("C:\UTIL" gives UTIL).
    std::string current;
    try {
      current = CurrentDirectory(request.Target).substr(3);
    } catch (const DosError&) {
      current.clear();
    }
    AddPathNames(current, names);
  }
  // "\UTIL\*.TXT" splits into "\UTIL" and "*.TXT"; "UTIL\" leaves the last name empty, so the
  // pattern stays "*.*".
  const std::size_t lastSlash = path.rfind('\\');
  const std::string_view last =
      lastSlash == std::string_view::npos ? path : path.substr(lastSlash + 1);
  const std::string_view directory =
      lastSlash == std::string_view::npos ? std::string_view() : path.substr(0, lastSlash);
  if (!AddPathNames(directory, names))
    return std::string(InvalidPathMessage);
  request.Pattern = "*.*";
  if (!last.empty()) {
    // The directory trial works on a copy, because a name that proves to be a file must not stay
    // in the directory's names.
    std::vector<std::string> withLast = names;
    if (last == "." || last == ".." ||
        (!HasWildcards(last) && AddPathNames(last, withLast) &&
         IsExistingDirectory(request.Target, withLast))) {
      if (!AddPathNames(last, names))
        return std::string(InvalidPathMessage);
    } else if (IsValidPattern(last)) {
      request.Pattern = ToUpper(last);
    } else {
      return std::string(InvalidPathMessage);
    }
  }
  request.Directory = PathOfNames(names);
  return "";
}

}  // namespace

std::string ParseRestoreRequest(const CommandWords& words, RestoreRequest& request) {
  // Clearing first keeps the dates, times and switches of an earlier parse from reaching this one.
  request = RestoreRequest{};
  if (const std::string unknown =
          UnknownSwitch(words, {"/S", "/P", "/M", "/N", "/D", "/B", "/A", "/L", "/E"});
      !unknown.empty()) {
    return std::string(InvalidParameterMessage) + " - " + unknown;
  }
  if (words.Arguments.size() < 2)
    return std::string(RequiredParameterMissingMessage);
  if (words.Arguments.size() > 2)
    return std::string(TooManyParametersMessage);
  request.Source = DriveOfArgument(words.Arguments[0]);
  if (request.Source == 0)
    return std::string(InvalidParameterMessage) + " - " + words.Arguments[0];
  if (request.Source < 'A' || request.Source > 'Z' || !DriveIsMapped(request.Source))
    return std::string(InvalidDriveMessage);
  if (const std::string problem = ParseTarget(words.Arguments[1], request); !problem.empty())
    return problem;
  // Both letters are upper case by now, and a target without a drive has become the current one,
  // so "a:" to A: is caught as well.
  if (request.Source == request.Target)
    return "Source and target drives are the same";

  request.Subdirectories = HasSwitch(words, "/S");
  request.Prompt = HasSwitch(words, "/P");
  request.ChangedOnly = HasSwitch(words, "/M");
  request.MissingOnly = HasSwitch(words, "/N");
  request.ListOnly = HasSwitch(words, "/D");
  // These switches take no value: "/S:X" is refused as "Invalid parameter - /S:X".
  for (const std::string_view flag : {"/S", "/P", "/M", "/N", "/D"}) {
    if (const std::optional<std::string> value = SwitchValue(words, flag); value && !value->empty())
      return std::string(InvalidParameterMessage) + " - " + std::string(flag) + ":" + *value;
  }
  // Each row ties a switch to its kind of text and the field it fills; a new row also needs its
  // switch in the list given to UnknownSwitch.
  const struct {
    std::string_view Switch;
    bool Date;
    std::optional<std::uint16_t>* Value;
  } valued[] = {{"/B", true, &request.Before},
                {"/A", true, &request.After},
                {"/L", false, &request.Later},
                {"/E", false, &request.Earlier}};
  for (const auto& entry : valued) {
    const std::optional<std::string> text = SwitchValue(words, entry.Switch);
    if (!text)
      continue;
    *entry.Value = entry.Date ? DosDateOfText(*text) : DosTimeOfText(*text);
    if (!*entry.Value)
      return std::string(entry.Date ? InvalidDateMessage : InvalidTimeMessage);
  }
  return "";
}

bool RequestNamesFile(const RestoreRequest& request, std::string_view directory,
                      std::string_view name) {
  const std::string wanted = ToUpper(request.Directory);
  const std::string given = ToUpper(directory);
  const bool inDirectory = given == wanted;
  // The backslash after the prefix is what keeps siblings out: for UTIL, "UTIL\NEW" is below but
  // "UTILITY" is not. The size test comes first so that this character exists. From the root,
  // every directory is below.
  const bool below =
      request.Subdirectories && (wanted.empty() || (given.size() > wanted.size() &&
                                                    given.compare(0, wanted.size(), wanted) == 0 &&
                                                    given[wanted.size()] == '\\'));
  if (!inDirectory && !below)
    return false;
  return PaddedNameMatches(PaddedFormOf(request.Pattern), PaddedFormOf(name));
}

bool TargetLetsFileBeRestored(const RestoreRequest& request,
                              const std::optional<EntryDetails>& existing) {
  // A file the target lacks passes whatever the switches say; an existing one must pass every test
  // that was asked for.
  if (!existing)
    return true;
  if (request.MissingOnly)
    return false;
  if (request.ChangedOnly && (existing->Attributes & ArchiveAttribute) == 0)
    return false;
  const std::uint16_t date = existing->Stamp.Date;
  // A DOS time word orders as the time of day does.
  const std::uint16_t time = existing->Stamp.Time;
  // The bounds include the day or time itself. Dates and times are tested apart, not as one
  // moment: with /L:10:00 a file stamped 09:00 is refused however late its date.
  if (request.Before && date > *request.Before)
    return false;
  if (request.After && date < *request.After)
    return false;
  if (request.Later && time < *request.Later)
    return false;
  // The word for 10:00:00 is 10 * 2048 = 20480; as the /E bound it lets 20480 through and refuses
  // 20481, two seconds later.
  if (request.Earlier && time > *request.Earlier)
    return false;
  return true;
}

}  // namespace stashfix::dos
