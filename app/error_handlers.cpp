// The error regime: which handler takes an error in each stretch of the
// run. The stretches themselves are try blocks in the program flow; this is
// what their catches do.
#include "app/error_handlers.h"

#include <string>

#include "platform/codepage.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "run/title_screen.h"

using enum Colour;

bool DiskErrorHandlerInstalled = false;

void InstallDiskErrorHandler() {
  DiskErrorHandlerInstalled = true;
}

void RemoveErrorHandler() {
  DiskErrorHandlerInstalled = false;
}

namespace {

// A row of the error box: corner, 60 double lines, corner, in the frame colour.
void WriteBoxEdge(int row, const char* left, const char* right) {
  MoveCursor(row, 10);
  WriteInColour(LightCyan, Black, Utf8ToCp437(left) + Repeat(60, '\xCD') + Utf8ToCp437(right));
}

}  // namespace

void DiskErrorHandler() {
  // The alarm plays from the speaker's queue while the screen is drawn.
  PlayTone(125, 2);
  PlayTone(150, 4);
  PlayTone(125, 2);
  DrawTitleScreen();

  WriteBoxEdge(3, "╒", "╕");
  MoveCursor(4, 10);
  const std::string vertical = Utf8ToCp437("│");
  WriteInColour(LightCyan, Black, vertical);
  WriteInColour(Black, LightGrey, "    Error Reading Hard Disk...");
  WriteInColour(Yellow, LightGrey, " Stashfix");
  WriteInColour(Black, LightGrey, " Terminated!    ");
  WriteInColour(Black, LightGrey, Blanks(5));
  WriteInColour(LightCyan, Black, vertical);
  WriteBoxEdge(5, "╘", "╛");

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
  throw ProgramEnd{1, {}};
}

void ReportUnhandledError(const DosError& error) {
  FinishTones();
  if (CursorColumn() != 1)
    EndLine();
  SetColour(LightGrey, Black);
  WriteText("Error " + std::to_string(error.Number) + ": " + error.Message + " in " + error.Place);
  EndLine();
}
