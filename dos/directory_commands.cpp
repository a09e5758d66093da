// CD.
#include "dos/directory_commands.h"

#include "platform/ascii_text.h"
#include "platform/console.h"
#include "platform/dos_drives.h"
#include "platform/dos_error.h"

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
