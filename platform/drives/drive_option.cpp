// Reading the drive options.
#include "platform/drives/drive_option.h"

#include <string_view>

#include "platform/core/ascii_text.h"
#include "platform/core/dos_names.h"
#include "platform/core/file_type.h"

namespace stashfix::drives {

namespace {

// True for a number as a partition suffix may be written: digits, with a sign or not.
bool IsNumberText(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+'))
    text.remove_prefix(1);
  // A lone sign is no number: "+" is empty once the sign is taken off, while "-1" and "12" pass.
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string ParseDriveOption(const std::string& value, DriveOption& option) {
  if (value.size() < 3 || !IsDriveLetter(value[0]) || value[1] != '=')
    return "--drive wants L=PATH (a drive letter, '=' and a path), not '" + value + "'";
  // The option is filled before the later checks, so a caller that gets a problem back may find it
  // partly set.
  option = DriveOption{UpperAscii(value[0]), value.substr(2), 0};
  // Only the last colon counts, so "C=/x/a:b:2" is the path "/x/a:b" with partition 2.
  const auto colon = option.Path.rfind(':');
  const std::string suffix = colon == std::string::npos ? "" : option.Path.substr(colon + 1);
  // One digit from 1 to 4 is the partition even when a file of the whole name exists; the disk is
  // asked only about other numbers, such as ":7".
  if (suffix.size() == 1 && suffix[0] >= '1' && suffix[0] <= '4') {
    option.Partition = suffix[0] - '0';
    option.Path.resize(colon);
  } else if (IsNumberText(suffix) && !PathExists(option.Path)) {
    return "--drive " + value + ": bad partition number " + suffix + " (a partition is 1 to 4)";
  }
  // "C=:2" passes the length check, but nothing is left of its path once the suffix is cut off.
  if (option.Path.empty())
    return "--drive " + value + ": the path is empty";
  return "";
}

std::string ParseDisketteOption(const std::string& value, DriveOption& option) {
  if (value.size() < 3 || (UpperAscii(value[0]) != 'A' && UpperAscii(value[0]) != 'B') ||
      value[1] != '=') {
    return "--diskettes wants A=FOLDER or B=FOLDER, not '" + value + "'";
  }
  option = DriveOption{UpperAscii(value[0]), value.substr(2), 0};
  return "";
}

}  // namespace stashfix::drives
