// The pieces shared by the options window and the backup type window.
#include "jobs/directory_column.h"

#include <string>

#include "platform/core/ascii_text.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "platform/pc/speaker.h"
#include "run/end_run.h"
#include "run/screen_pieces.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"

namespace stashfix::jobs {

using enum Colour;

namespace {

constexpr int FirstColumnRow = 10;
constexpr int RowsPerPage = 13;
constexpr int QuitPromptRow = 18;

}  // namespace

void ListBackupDirectories(int first) {
  for (int i = 0; i < RowsPerPage && first + i <= TheScan.BackupCount; ++i) {
    WriteDirectoryLine(FirstColumnRow + i,
                       TheScan.BackupList.PathAt(static_cast<size_t>(first + i)));
  }
}

void DrawBackupStatusLine() {
  MoveCursor(24, 1);
  WriteInColour(White, Blue, Blanks(ScreenColumns));
  MoveCursor(24, 1);
  WriteInColour(Yellow, Blue, "Marlowtek ");
  WriteInColour(LightCyan, Blue, "Keepsight");
  WriteInColour(Yellow, Blue, " Automated Backup: ");
  WriteInColour(LightCyan, Blue, "Select TYPE of Backup Desired...");
}

void ConfirmQuit(int column, Colour wordsColour, Colour keysColour) {
  Beep();
  MoveCursor(QuitPromptRow, column);
  WriteInColour(wordsColour, Black, "Quit Keepsight II? (");
  WriteInColour(keysColour, Black, "Y/N");
  WriteInColour(wordsColour, Black, "): ");
  const int fieldColumn = CursorColumn();
  WriteInColour(Black, LightGrey, " Y ");
  MoveCursor(QuitPromptRow, fieldColumn + 1);
  for (;;) {
    const std::string key = ToUpper(WaitKey());
    if (key == EnterKey || key == "Y") {
      HideCursor();
      EndRun();
    }
    if (key == "N") {
      MoveCursor(QuitPromptRow, column);
      WriteInColour(Black, Black, Blanks(34));
      return;
    }
    Beep();
  }
}

}  // namespace stashfix::jobs
