// The backup options window: five kinds of automated backup over the
// directory column, then the target drive, or leaving the program.
#include "jobs/options_window.h"

#include <string>

#include "jobs/directory_column.h"
#include "jobs/job_list.h"
#include "platform/core/ascii_text.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "platform/pc/speaker.h"
#include "run/key_choice.h"
#include "run/screen_pieces.h"

namespace stashfix::jobs {

using enum Colour;

namespace {

constexpr int PromptRow = 18;

// The refusal tone of the option prompt: higher and longer than Beep.
constexpr int RefusalFrequencyHz = 175;
constexpr int RefusalDurationTicks = 4;

// Column of the option field's start, taken from the cursor after the prompt.
int OptionFieldColumn = 0;

void DrawOptionsBox() {
  DrawBox(BoxArea{.Top = 10, .Left = WindowLeft, .InnerWidth = 38, .InnerRows = 8}, LightCyan,
          Black);
  MoveCursor(10, WindowLeft + 9);
  WriteInColour(LightGrey, Black, " Backup Options Window ");
}

// The option's number and its point, on the option's row.
void WriteOptionNumber(BackupOption option, Colour foreground) {
  const int number = static_cast<int>(option);
  MoveCursor(11 + number, WindowLeft + 3);
  WriteInColour(foreground, Black, std::to_string(number) + ".");
}

void DrawOptionLines() {
  for (char option = '1'; option <= '5'; ++option) {
    MoveCursor(11 + (option - '0'), WindowLeft + 3);
    WriteInColour(Yellow, Black, std::string(1, option) + ". ");
    switch (option) {
      case '1':
        WriteInColour(White, Black, "Select Directorie(s) for Backup");
        break;
      case '2':
        WriteInColour(White, Black, "Backup ALL Dirs *");
        WriteInColour(LightCyan, Black, " Add File(s) ");
        WriteInColour(White, Black, "*");
        break;
      case '3':
        WriteInColour(White, Black, "Backup ALL Dirs *");
        WriteInColour(LightCyan, Black, " New Masters ");
        WriteInColour(White, Black, "*");
        break;
      case '4':
        WriteInColour(White, Black, "Backup Entire Drive - ");
        WriteInColour(LightCyan, Black, "Add Files");
        break;
      default:
        WriteInColour(White, Black, "Backup Entire Drive - ");
        WriteInColour(LightCyan, Black, "New Master");
        break;
    }
  }
}

void DrawOptionPrompt() {
  MoveCursor(PromptRow, WindowLeft + 9);
  WriteInColour(LightCyan, Black, "Enter Backup Option: ");
  OptionFieldColumn = CursorColumn();
  WriteInColour(Black, LightGrey, Blanks(3));
}

void PlaceCursorInOptionField() {
  MoveCursor(PromptRow, OptionFieldColumn + 1);
  ShowCursor();
}

// Steps 5 to 7 of the drawing: run again after a refused quit.
void DrawOptionPromptAndStatus() {
  DrawOptionPrompt();
  DrawBackupStatusLine();
  PlaceCursorInOptionField();
}

// Asks for the target drive of the marked option. True when TargetDrive is
// set; false after Esc, with the mark removed and the option prompt back.
bool ChooseTargetDrive() {
  MoveCursor(PromptRow, WindowLeft + 9);
  WriteInColour(Yellow, Black, "Enter Target Drive: ");
  const int fieldColumn = CursorColumn();
  WriteInColour(Black, LightGrey, " A: ");
  MoveCursor(PromptRow, fieldColumn + 1);
  for (;;) {
    const std::string key = ToUpper(WaitKey());
    if (key == EnterKey || key == "A") {
      TheJobs.TargetDrive = "A:";
      return true;
    }
    if (key == "B") {
      TheJobs.TargetDrive = "B:";
      return true;
    }
    Beep();
    if (key == EscKey) {
      WriteOptionNumber(TheJobs.ChosenBackupOption, Yellow);
      DrawOptionPrompt();
      PlaceCursorInOptionField();
      return false;
    }
  }
}

// The options window's quit confirmation. Returns after "N"; ends the run
// after Enter or "Y".
void ConfirmQuitFromOptions() {
  ConfirmQuit(WindowLeft + 4, Yellow, LightCyan);
  DrawOptionPromptAndStatus();
}

}  // namespace

void ShowBackupOptionsWindow() {
  ListBackupDirectories(1);
  DrawOptionsBox();
  DrawOptionLines();
  DrawOptionPromptAndStatus();
  for (;;) {
    const std::string key = PollWholeKey();
    if (key.size() == 1 && key[0] >= '1' && key[0] <= '5') {
      TheJobs.ChosenBackupOption = static_cast<BackupOption>(key[0] - '0');
      WriteOptionNumber(TheJobs.ChosenBackupOption, LightCyan);
      if (ChooseTargetDrive()) {
        HideCursor();
        return;
      }
    } else if (key == EscKey) {
      ConfirmQuitFromOptions();
    } else {
      PlayTone(RefusalFrequencyHz, RefusalDurationTicks);
    }
  }
}

}  // namespace stashfix::jobs
