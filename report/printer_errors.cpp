// Row 24 while the report prints, and what a printer failure leads to: the
// paper-out and off-line lines with their choice, or the hardware-problem end.
#include "report/printer_errors.h"

#include <string>

#include "platform/dos_drives.h"
#include "platform/dos_error.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "run/end_run.h"
#include "run/run_values.h"

namespace {

constexpr int StatusRow = 24;
const std::string EscapeKey = "\x1b";

void BlankStatusRow() {
  MoveCursor(StatusRow, 1);
  WriteInColour(15, 1, Blanks(78));
}

// Any failure but paper out and off line: the starting drive current again,
// one line on a cleared screen, and the end of the program with status 1.
[[noreturn]] void EndWithHardwareProblem() {
  SelectDrive(StartDrive);
  SetColour(15, 1);
  ClearScreen();
  WriteInColour(11, 1, "Serious Hardware Problem Detected.... Marlowtek ");
  WriteInColour(14, 1, "Keepsight");
  WriteInColour(11, 1, " Terminated!");
  EndLine();
  SetColour(15, 1);
  WriteText(" ");
  EndLine();
  throw ProgramEnd{1, {}};
}

}  // namespace

void ShowPrintingStatus() {
  BlankStatusRow();
  MoveCursor(StatusRow, 6);
  WriteInColour(14, 1, "Printing of Marlowtek ");
  WriteInColour(11, 1, "Keepsight");
  WriteInColour(14, 1, " Report in Progess....");
  WriteInColour(20, 1, " Please Wait!");
}

void HandlePrinterError(int errorCode) {
  BlankStatusRow();
  std::string message;
  int startColumn = 0;
  if (errorCode == PaperOutError) {
    message = "Printer is Out-of-Paper!";
    startColumn = 3;
  } else if (errorCode == DeviceIoError) {
    message = "Printer is Off-Line!";
    startColumn = 5;
  } else {
    EndWithHardwareProblem();
  }
  MoveCursor(StatusRow, startColumn);
  WriteInColour(4, 1, "ERROR: ");
  WriteInColour(14, 1, message + "  ");
  WriteInColour(11, 1, "Press <");
  WriteInColour(14, 1, "Esc");
  WriteInColour(11, 1, "> Abort  <");
  WriteInColour(14, 1, "Any Other");
  WriteInColour(11, 1, "> Continue...");
  if (WaitKey() == EscapeKey) {
    // Abandoned: nothing more goes to the printer, not even the form feed.
    EndRun();
  }
  ShowPrintingStatus();
}
