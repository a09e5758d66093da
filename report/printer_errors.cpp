// Row 24 while the report prints, and what a printer failure leads to: the
// paper-out and off-line lines with their choice, or the hardware-problem end.
#include "report/printer_errors.h"

#include <string>

#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "run/end_run.h"
#include "run/key_choice.h"
#include "run/run_values.h"

namespace stashfix::report {

using enum Colour;

namespace {

constexpr int StatusRow = 24;

void BlankStatusRow() {
  MoveCursor(StatusRow, 1);
  WriteInColour(White, Blue, Blanks(78));
}

// Any failure but paper out and off line: the starting drive current again,
// one line on a cleared screen, and the end of the program with status 1.
[[noreturn]] void EndWithHardwareProblem(int errorCode) {
  SelectDrive(TheRun.StartDrive);
  SetColour(White, Blue);
  ClearScreen();
  WriteInColour(LightCyan, Blue, "Serious Hardware Problem Detected.... Marlowtek ");
  WriteInColour(Yellow, Blue, "Keepsight");
  WriteInColour(LightCyan, Blue, " Terminated!");
  EndLine();
  SetColour(White, Blue);
  WriteText(" ");
  EndLine();
  throw ProgramEnd{1, "the printer failed (Error " + std::to_string(errorCode) + ": " +
                          DosErrorMessage(errorCode) + "): printing stopped"};
}

}  // namespace

void ShowPrintingStatus() {
  BlankStatusRow();
  MoveCursor(StatusRow, 6);
  WriteInColour(Yellow, Blue, "Printing of Marlowtek ");
  WriteInColour(LightCyan, Blue, "Keepsight");
  WriteInColour(Yellow, Blue, " Report in Progess....");
  WriteInColour(Blinking(Red), Blue, " Please Wait!");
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
    EndWithHardwareProblem(errorCode);
  }
  MoveCursor(StatusRow, startColumn);
  WriteInColour(Red, Blue, "ERROR: ");
  WriteInColour(Yellow, Blue, message + "  ");
  WriteInColour(LightCyan, Blue, "Press ");
  WriteKeyInBrackets("Esc", LightCyan, Yellow, Blue);
  WriteInColour(LightCyan, Blue, " Abort  ");
  WriteKeyInBrackets("Any Other", LightCyan, Yellow, Blue);
  WriteInColour(LightCyan, Blue, " Continue...");
  if (WaitKey() == EscKey) {
    // Abandoned: nothing more goes to the printer, not even the form feed.
    EndRun();
  }
  ShowPrintingStatus();
}

}  // namespace stashfix::report
