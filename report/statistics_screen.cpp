// The screen after the search: the two times, the counts, the percentage,
// then either the congratulation or the listing of the directories found.
#include "report/statistics_screen.h"

#include <string>

#include "platform/screen.h"
#include "report/backup_listing.h"
#include "report/number_text.h"
#include "run/run_values.h"
#include "scan/directory_table.h"

namespace {

void DrawCompletedHeader() {
  // Wipes the search progress up to column 60; columns 61 to 80 stay.
  MoveCursor(3, 1);
  WriteInColour(15, 1, Blanks(60));
  MoveCursor(3, 1);
  WriteInColour(14, 1, "Marlowtek ");
  WriteInColour(11, 1, "Stashfix");
  WriteInColour(14, 1, " Search Completed.....");
  EndLine();
  EndLine();
}

void DrawTimes() {
  WriteInColour(15, 1, "Map Time = ");
  WriteInColour(11, 1, SecondsText(MapSeconds) + " ");
  WriteInColour(15, 1, "Seconds");
  EndLine();
  WriteInColour(15, 1, "Search Time = ");
  WriteInColour(11, 1, SecondsText(SearchSeconds) + " ");
  WriteInColour(15, 1, "Seconds");
  EndLine();
}

void DrawCounts() {
  WriteInColour(11, 1, "Total Directories on Drive ");
  WriteInColour(15, 1, RootPath);
  WriteInColour(11, 1, " =");
  WriteInColour(14, 1, NumberText(MappedCount - 1) + " ");
  EndLine();
  WriteInColour(11, 1, "Number of Directories Requiring Backup = ");
  WriteInColour(14, 0, NumberText(BackupCount) + " ");
  WriteInColour(15, 1, "  ");
  // The percentage in a light grey field.
  WriteInColour(0, 7, " ");
  WriteInColour(5, 7, PercentText);
  WriteInColour(0, 7, "% ");
  EndLine();
}

void DrawCongratulation() {
  SetColour(14, 1);
  WriteText(" ");
  EndLine();
  WriteText(" ");
  EndLine();
  WriteInColour(14, 1, "Congratulations: ");
  WriteInColour(11, 1, "All Directories are in a ");
  WriteInColour(15, 1, "Current");
  WriteInColour(11, 1, " Keepsight...");
}

}  // namespace

void ShowStatistics() {
  PercentText = MakePercentText(BackupCount, MappedCount);
  DrawCompletedHeader();
  DrawTimes();
  DrawCounts();
  SetColour(15, 1);
  if (BackupCount == 0) {
    DrawCongratulation();
    return;
  }
  ShowBackupListing();
}
