// The error regime: which handler takes an error in each stretch of the
// run. The stretches themselves are try blocks in the program flow; this is
// what their catches do.
#include "app/error_handlers.h"

#include <string>

#include "app/app_values.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/screen.h"
#include "platform/pc/speaker.h"
#include "run/screen_pieces.h"
#include "run/title_screen.h"

namespace stashfix::app {

using enum Colour;

void InstallDiskErrorHandler() {
  TheApp.DiskErrorHandlerInstalled = true;
}

void RemoveErrorHandler() {
  TheApp.DiskErrorHandlerInstalled = false;
}

void DiskErrorHandler(const DosError& error) {
  // The alarm plays from the speaker's queue while the screen is drawn.
  PlayTone(125, 2);
  PlayTone(150, 4);
  PlayTone(125, 2);
  DrawTitleScreen();

  DrawBox(BoxArea{.Top = 3, .Left = 10, .InnerWidth = 60, .InnerRows = 1}, LightCyan, Black);
  MoveCursor(4, 11);
  WriteInColour(Black, LightGrey, "    Error Reading Hard Disk...");
  WriteInColour(Yellow, LightGrey, " Stashfix");
  WriteInColour(Black, LightGrey, " Terminated!    ");
  WriteInColour(Black, LightGrey, Blanks(5));

  MoveCursor(7, 1);
  WriteInColour(Yellow, Blue, "Note: ");
  WriteInColour(LightCyan, Blue, "File(s) with ");
  WriteInColour(White, Blue, "Missing Exts");
  WriteInColour(LightCyan, Blue, " (e.g., DUMMY.   ) is Most Common Error Cause!!");
  EndLine();
  MoveCursor(8, 7);
  WriteInColour(LightCyan, Blue, "These types of File(s) can be Isolated by running Marlowtek");
  WriteInColour(Yellow, Blue, " Scoutria");
  EndLine();
  SetColour(White, Blue);
  EndLine();
  // Nothing is restored: the mapped drive stays current, in the directory
  // the failing step left it in.
  throw ProgramEnd{1, "drive " + std::string(1, CurrentDrive()) +
                          ": could not be read: " + ErrorReportText(error)};
}

void ReportUnhandledError(const DosError& error) {
  FinishTones();
  if (CursorColumn() != 1)
    EndLine();
  SetColour(LightGrey, Black);
  WriteText(ErrorReportText(error));
  EndLine();
}

std::string ErrorReportText(const DosError& error) {
  return "Error " + std::to_string(error.Number) + ": " + error.Message + " in " + error.Place;
}

}  // namespace stashfix::app
