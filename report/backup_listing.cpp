// The directories that require backup, thirteen to a page from row 10, with
// a key between pages and a closing line on row 24.
#include "report/backup_listing.h"

#include <string>

#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "report/number_text.h"
#include "run/key_choice.h"
#include "run/screen_pieces.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"

namespace stashfix::report {

using enum Colour;

namespace {

constexpr int PromptRow = 24;
constexpr int ClosingLineLastColumn = 78;

void DrawPagePrompt(int pageNumber, const std::string& pageCountText) {
  MoveCursor(PromptRow, 1);
  WriteInColour(Yellow, Blue, "More... ");
  WriteInColour(LightCyan, Blue, "Press ");
  WriteKeyInBrackets("Any Key", LightCyan, White, Blue);
  WriteInColour(LightCyan, Blue, " to View Additional ");
  WriteInColour(Yellow, Blue, "Backup Directories....");
  // The page indicator ends in column 78: "1 of 3".
  const std::string pageNumberText = NumberText(pageNumber).substr(1);
  const int length = 3 + static_cast<int>(pageNumberText.size() + pageCountText.size());
  MoveCursor(PromptRow, ClosingLineLastColumn + 1 - length);
  WriteInColour(LightCyan, Blue, pageNumberText);
  WriteInColour(White, Blue, " of");
  WriteInColour(LightCyan, Blue, pageCountText);
}

void BlankListRows() {
  SetColour(LightCyan, Blue);
  for (int row = ListFirstRow; row <= PromptRow - 1; ++row) {
    MoveCursor(row, 1);
    WriteText(Blanks(77));
  }
}

// "Press <Any Key> to Continue...." and blanks through column 78, so that
// the closing line covers the prompt and the page indicator.
void FinishClosingLine() {
  WriteInColour(LightCyan, Blue, "Press ");
  WriteKeyInBrackets("Any Key", LightCyan, White, Blue);
  WriteInColour(LightCyan, Blue, " to Continue....");
  WriteText(Blanks(ClosingLineLastColumn + 1 - CursorColumn()));
}

void DrawEndLine() {
  MoveCursor(PromptRow, 1);
  WriteInColour(Yellow, Blue, "End of ");
  WriteInColour(White, Blue, "Keepsight");
  WriteInColour(Yellow, Blue, " Directory Listing: ");
  FinishClosingLine();
}

void DrawStopLine() {
  MoveCursor(PromptRow, 1);
  WriteInColour(Yellow, Blue, "Directory Listing Aborted by User: ");
  FinishClosingLine();
}

}  // namespace

void ShowBackupListing() {
  const int pageCount = (TheScan.BackupCount + ListPageSize - 1) / ListPageSize;
  const std::string pageCountText = NumberText(pageCount);
  int pageLine = 0;
  int pageNumber = 0;
  bool stopped = false;
  for (int entry = 1; entry <= TheScan.BackupCount; ++entry) {
    ++pageLine;
    // A path longer than the row is cut at column 80: it never runs into the
    // next entry or the prompt row, nor scrolls the screen from row 22.
    WriteDirectoryLine(ListFirstRow - 1 + pageLine,
                       TheScan.BackupList.PathAt(static_cast<size_t>(entry)));
    if (pageLine < ListPageSize || entry == TheScan.BackupCount)
      continue;
    ++pageNumber;
    DrawPagePrompt(pageNumber, pageCountText);
    if (WaitKey() == EscKey) {
      stopped = true;
      break;
    }
    pageLine = 0;
    BlankListRows();
  }
  if (stopped) {
    DrawStopLine();
  } else {
    DrawEndLine();
  }
  SetColour(Yellow, Blue);
  WaitKey();
}

}  // namespace stashfix::report
