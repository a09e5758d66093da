// Splitting a command line into its name, arguments and switches.
#include "dos/shell/command_text.h"

#include <cstdio>

#include "platform/core/ascii_text.h"

namespace stashfix::dos {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Characters that end a command's name (and are not part of it).
bool EndsName(char c) {
  return IsBlank(c) || c == '/' || c == ',' || c == ';' || c == '=' || c == '\\' || c == '.';
}

bool SeparatesWords(char c) {
  return IsBlank(c) || c == ',' || c == ';' || c == '=';
}

}  // namespace

CommandWords SplitCommandLine(std::string_view line) {
  CommandWords words;
  std::size_t at = 0;
  while (at < line.size() && (IsBlank(line[at]) || line[at] == '@'))
    ++at;
  std::size_t nameEnd = at;
  // A drive letter and a colon ("A:") is a name of its own.
  if (at + 1 < line.size() && line[at + 1] == ':') {
    nameEnd = at + 2;
  } else {
    while (nameEnd < line.size() && !EndsName(line[nameEnd]))
      ++nameEnd;
  }
  words.Name = ToUpper(line.substr(at, nameEnd - at));
  at = nameEnd;
  while (at < line.size()) {
    if (SeparatesWords(line[at])) {
      ++at;
      continue;
    }
    std::size_t end = at + 1;
    if (line[at] == '/') {
      while (end < line.size() && !IsBlank(line[end]) && line[end] != '/')
        ++end;
      words.Switches.push_back(ToUpper(line.substr(at, end - at)));
    } else {
      while (end < line.size() && !SeparatesWords(line[end]) && line[end] != '/')
        ++end;
      words.Arguments.emplace_back(line.substr(at, end - at));
    }
    at = end;
  }
  return words;
}

namespace {

// The switch's name without its value: "/F" of "/F:720".
std::string_view SwitchNameOf(std::string_view switchText) {
  return switchText.substr(0, switchText.find(':'));
}

// " A" for the drive the place of an error names after its operation
// ("VolumeLabelOf A", "FindFirstEntry A:\*.*"), or "" when it names none.
std::string DriveNamedIn(std::string_view place) {
  const std::size_t blank = place.find(' ');
  if (blank == std::string_view::npos || blank + 1 >= place.size())
    return "";
  const char letter = UpperAscii(place[blank + 1]);
  const bool drive = blank + 2 == place.size() || place[blank + 2] == ':';
  return letter >= 'A' && letter <= 'Z' && drive ? std::string(" ") + letter : "";
}

}  // namespace

bool HasSwitch(const CommandWords& words, std::string_view name) {
  return SwitchValue(words, name).has_value();
}

std::optional<std::string> SwitchValue(const CommandWords& words, std::string_view name) {
  for (const std::string& switchText : words.Switches) {
    if (SwitchNameOf(switchText) == name) {
      const std::size_t colon = switchText.find(':');
      return colon == std::string::npos ? std::string() : switchText.substr(colon + 1);
    }
  }
  return std::nullopt;
}

std::string UnknownSwitch(const CommandWords& words, const std::vector<std::string_view>& known) {
  for (const std::string& switchText : words.Switches) {
    bool found = false;
    for (const std::string_view name : known)
      found = found || SwitchNameOf(switchText) == name;
    if (!found)
      return switchText;
  }
  return "";
}

std::string DosMessageOf(const DosError& error) {
  switch (error.Number) {
    case FileNotFoundError:
      return "File not found";
    case PathNotFoundError:
      return "Path not found";
    case DeviceUnavailableError:
      return std::string(InvalidDriveMessage);
    case PermissionDeniedError:
    case PathFileAccessError:
      return "Access denied";
    case DiskNotReadyError:
      return "Not ready reading drive" + DriveNamedIn(error.Place);
    case DiskFullError:
      return "Insufficient disk space";
    case BadFileNameError:
      return "Invalid filename or file not found";
    case TooManyFilesError:
      return "Too many files open";
    case FileExistsError:
      return "File exists";
    default:
      return error.Message.empty() ? DosErrorMessage(error.Number) : error.Message;
  }
}

std::string DosMessageWithReason(const DosError& error) {
  std::string message = DosMessageOf(error);
  if (error.Message.empty() || error.Message == message || error.Kind == DosErrorKind::NumberText) {
    return message;
  }
  const bool accessDenied =
      error.Number == PermissionDeniedError || error.Number == PathFileAccessError;
  return accessDenied ? message + " - " + error.Message : message + " (" + error.Message + ")";
}

std::string TwoDigits(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", number);
  return text;
}

std::string ThreeDigits(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d", number);
  return text;
}

}  // namespace stashfix::dos
