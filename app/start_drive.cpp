// The drive to map: "/" and a letter from C to R at the start of the command
// tail, taken only when the drive's root holds at least one file.
#include "app/start_drive.h"

#include <cstdint>
#include <string>

#include "app/error_handlers.h"
#include "platform/core/ascii_text.h"
#include "platform/core/dos_error.h"
#include "platform/core/dos_names.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/command_tail.h"

namespace stashfix::app {

namespace {

// Ordinary, hidden and system files; no directories, no volume label.
constexpr std::uint8_t RootFileMask = HiddenAttribute | SystemAttribute;

std::string TrimmedBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos)
    return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

void ChooseStartDrive() {
  const std::string tail = TrimmedBlanks(ToUpper(ReadCommandTail()));
  if (tail.size() < 2 || tail[0] != '/')
    return;
  // Only the first two characters count: "/D:\TEMP" chooses D.
  const char requestedDrive = tail[1];
  if (AcceptedDriveLetters.find(requestedDrive) == std::string_view::npos)
    return;

  // A local trap in place of the disk-error handler: a drive that is not
  // there or cannot be read leaves the current drive, silently.
  RemoveErrorHandler();
  try {
    const std::string pattern = DriveRootPath(requestedDrive) + "*.*";
    if (!FindFirstEntry(pattern, RootFileMask).empty())
      SelectDrive(requestedDrive);
  } catch (const DosError&) {
  }
  InstallDiskErrorHandler();
}

}  // namespace stashfix::app
