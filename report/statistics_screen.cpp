// The screen after the search: the two times, the counts, the percentage,
// then either the congratulation or the listing of the directories found.
#include "report/statistics_screen.h"

#include <string>

#include "platform/pc/screen.h"
#include "report/backup_listing.h"
#include "report/number_text.h"
#include "report/report_values.h"
#include "run/run_values.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"

namespace stashfix::report {

using enum Colour;

namespace {

// Sets the cursor position that the rest of the screen follows from: DrawTimes and DrawCounts
// never move the cursor themselves, they write on from where the step before ended.
void DrawCompletedHeader() {
  // Wipes the search progress up to column 60; columns 61 to 80 stay.
  MoveCursor(3, 1);
  WriteInColour(White, Blue, Blanks(60));
  // Writing the 60 blanks moved the cursor along the row, so it goes back to column 1 for the
  // heading.
  MoveCursor(3, 1);
  WriteInColour(Yellow, Blue, "Marlowtek ");
  WriteInColour(LightCyan, Blue, "Stashfix");
  WriteInColour(Yellow, Blue, " Search Completed.....");
  EndLine();
  EndLine();
}

void DrawTimes() {
  WriteInColour(White, Blue, "Map Time = ");
  WriteInColour(LightCyan, Blue, SecondsText(TheRun.MapSeconds) + " ");
  WriteInColour(White, Blue, "Seconds");
  EndLine();
  WriteInColour(White, Blue, "Search Time = ");
  // SecondsText cuts off rather than rounds: 12.3456 seconds shows as " 12.3", its first blank
  // being the sign position.
  WriteInColour(LightCyan, Blue, SecondsText(TheRun.SearchSeconds) + " ");
  WriteInColour(White, Blue, "Seconds");
  EndLine();
}

void DrawCounts() {
  WriteInColour(LightCyan, Blue, "Total Directories on Drive ");
  WriteInColour(White, Blue, TheRun.RootPath);
  WriteInColour(LightCyan, Blue, " =");
  // MappedCount includes the root, which is not shown as a directory: 346 mapped gives " 345". The
  // sign position supplies the blank after "=".
  WriteInColour(Yellow, Blue, NumberText(TheScan.MappedCount - 1) + " ");
  EndLine();
  WriteInColour(LightCyan, Blue, "Number of Directories Requiring Backup = ");
  WriteInColour(Yellow, Black, NumberText(TheScan.BackupCount) + " ");
  WriteInColour(White, Blue, "  ");
  // The percentage in a light grey field.
  WriteInColour(Black, LightGrey, " ");
  WriteInColour(Magenta, LightGrey, TheReport.PercentText);
  WriteInColour(Black, LightGrey, "% ");
  EndLine();
}

// Ends without EndLine, so the cursor stays behind the message.
void DrawCongratulation() {
  SetColour(Yellow, Blue);
  WriteText(" ");
  EndLine();
  WriteText(" ");
  EndLine();
  WriteInColour(Yellow, Blue, "Congratulations: ");
  WriteInColour(LightCyan, Blue, "All Directories are in a ");
  WriteInColour(White, Blue, "Current");
  WriteInColour(LightCyan, Blue, " Keepsight...");
}

}  // namespace

void ShowStatistics() {
  // Must come before DrawCounts, which reads PercentText. With 3 of 10 mapped, 1000 * 3 / 9 = 333
  // tenths gives "33.3"; a count of 0 gives "0.0" before any division, even when only the root was
  // mapped.
  TheReport.PercentText = MakePercentText(TheScan.BackupCount, TheScan.MappedCount);
  DrawCompletedHeader();
  DrawTimes();
  DrawCounts();
  SetColour(White, Blue);
  if (TheScan.BackupCount == 0) {
    DrawCongratulation();
    return;
  }
  ShowBackupListing();
}

}  // namespace stashfix::report
