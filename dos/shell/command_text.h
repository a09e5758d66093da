// A command line as our DOS reads it: the command's name, its arguments and
// its switches, and the messages DOS gives for what goes wrong.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/dos_error.h"
#include "platform/core/namespaces.h"

namespace stashfix::dos {

struct CommandWords {
  std::string Name;                    // upper-cased: "DIR", "C:", "" for a blank line
  std::vector<std::string> Arguments;  // as typed
  std::vector<std::string> Switches;   // upper-cased, with their '/': "/S", "/F:720"
};

// Splits a line as DOS does: the name ends at a blank, a tab, '/', ',', ';',
// '=', '\' or '.' ("DIR/W", "CD\", "CD.." work), the other words are split
// at blanks, tabs, ',' and ';', and each '/' starts a switch that runs to the
// next blank or '/' ("/S/M" is two switches, "/D:01-02-1993" one).
CommandWords SplitCommandLine(std::string_view line);

// True when words has the switch name ("/S"), alone or with a value ("/F:720").
bool HasSwitch(const CommandWords& words, std::string_view name);
// The value after "name:" of the switch, "" when it has none; nothing when
// the switch is not there.
std::optional<std::string> SwitchValue(const CommandWords& words, std::string_view name);
// The first switch that is none of known, or "" when all are known.
std::string UnknownSwitch(const CommandWords& words, const std::vector<std::string_view>& known);

// The message DOS shows for an error of the drive services:
// "Invalid drive specified", "File not found", "Path not found",
// "Access denied", ... with the error's own text for the rest.
std::string DosMessageOf(const DosError& error);
// The same, with the reason after it when the error has one of its own:
// "Access denied - the diskette box is in use by another program", and for
// the others in parentheses, "Insufficient disk space (the host's disk that
// holds /home/ann/box is full)".
std::string DosMessageWithReason(const DosError& error);

// A number as the messages and file names of our DOS give it, zero-padded
// to at least two or three digits: "07", "123"; "007" ("BACKUP.007").
std::string TwoDigits(int number);
std::string ThreeDigits(int number);

// The messages of the command line itself.
constexpr std::string_view BadCommandMessage = "Bad command or file name";
constexpr std::string_view InvalidDriveMessage = "Invalid drive specified";
constexpr std::string_view InvalidParameterMessage = "Invalid parameter";
constexpr std::string_view TooManyParametersMessage = "Too many parameters";
constexpr std::string_view RequiredParameterMissingMessage = "Required parameter missing";

}  // namespace stashfix::dos
