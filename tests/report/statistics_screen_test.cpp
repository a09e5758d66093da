#include <gtest/gtest.h>

#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "report/number_text.h"
#include "report/report_values.h"
#include "report/statistics_screen.h"
#include "run/run_values.h"
#include "tests/report/report_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// The screen as the search leaves it: title bar aside, row 3 full of progress text.
void PrepareSearchedScreen() {
  ResetEverything();
  SetColour(Colour::White, Colour::Blue);
  ClearScreen();
  MoveCursor(3, 1);
  SetColour(Colour::LightCyan, Colour::Blue);
  WriteText(Repeat(80, '#'));
  TheRun.RootPath = "C:\\";
}

TEST(ShowStatistics, TwelveOf345CellByCell) {
  PrepareSearchedScreen();
  SetBackupDirectories(NumberedPaths(12, 3), 346);
  TheRun.MapSeconds = 12.36f;
  TheRun.SearchSeconds = 3.1f;
  TypeAhead("x");  // the listing's closing line
  ShowStatistics();

  EXPECT_TRUE(TextAt(3, 1, "Marlowtek ", 14, 1));
  EXPECT_TRUE(TextAt(3, 11, "Stashfix", 11, 1));
  EXPECT_TRUE(TextAt(3, 19, " Search Completed.....", 14, 1));
  EXPECT_TRUE(TextAt(3, 41, Blanks(20), 15, 1)) << "the progress text is wiped up to column 60";
  EXPECT_TRUE(TextAt(3, 61, Repeat(20, '#'), 11, 1)) << "columns 61 to 80 are left as they are";

  EXPECT_TRUE(TextAt(4, 1, Blanks(80), 15, 1)) << "row 4 stays empty";

  EXPECT_TRUE(TextAt(5, 1, "Map Time = ", 15, 1));
  EXPECT_TRUE(TextAt(5, 12, " 12.3 ", 11, 1));
  EXPECT_TRUE(TextAt(5, 18, "Seconds", 15, 1));

  EXPECT_TRUE(TextAt(6, 1, "Search Time = ", 15, 1));
  EXPECT_TRUE(TextAt(6, 15, " 3.1 ", 11, 1));
  EXPECT_TRUE(TextAt(6, 20, "Seconds", 15, 1));

  EXPECT_TRUE(TextAt(7, 1, "Total Directories on Drive ", 11, 1));
  EXPECT_TRUE(TextAt(7, 28, "C:\\", 15, 1));
  EXPECT_TRUE(TextAt(7, 31, " =", 11, 1));
  EXPECT_TRUE(TextAt(7, 33, " 345 ", 14, 1));
  EXPECT_TRUE(TextAt(7, 38, Blanks(43), 15, 1));

  EXPECT_TRUE(TextAt(8, 1, "Number of Directories Requiring Backup = ", 11, 1));
  EXPECT_TRUE(TextAt(8, 42, " 12 ", 14, 0));
  EXPECT_TRUE(TextAt(8, 46, "  ", 15, 1));
  EXPECT_TRUE(TextAt(8, 48, " ", 0, 7));
  EXPECT_TRUE(TextAt(8, 49, "3.4", 5, 7));
  EXPECT_TRUE(TextAt(8, 52, "% ", 0, 7));
  EXPECT_TRUE(TextAt(8, 54, Blanks(27), 15, 1));

  EXPECT_EQ(TheReport.PercentText, "3.4");
  // The listing follows from row 10: all twelve on one page, then the end line.
  EXPECT_TRUE(TextAt(10, 1, "C:", 15, 1));
  EXPECT_TRUE(TextAt(10, 3, "\\DIR001", 11, 1));
  EXPECT_TRUE(TextAt(21, 3, "\\DIR012", 11, 1));
  EXPECT_TRUE(TextAt(24, 1, "End of ", 14, 1));
  EXPECT_EQ(PendingKeys(), "");
}

TEST(ShowStatistics, RootWithoutDirectoriesIsCongratulated) {
  PrepareSearchedScreen();
  SetBackupDirectories({}, 1);
  TheRun.MapSeconds = 0;
  TheRun.SearchSeconds = 0.0549255f;
  TypeAhead("k");
  ShowStatistics();

  EXPECT_TRUE(TextAt(5, 12, " 0.0 ", 11, 1));
  EXPECT_TRUE(TextAt(6, 15, " .0 ", 11, 1));
  EXPECT_TRUE(TextAt(7, 33, " 0 ", 14, 1));
  EXPECT_TRUE(TextAt(8, 42, " 0 ", 14, 0));
  EXPECT_TRUE(TextAt(8, 45, "  ", 15, 1));
  EXPECT_TRUE(TextAt(8, 47, " ", 0, 7));
  EXPECT_TRUE(TextAt(8, 48, "0.0", 5, 7));
  EXPECT_TRUE(TextAt(8, 51, "% ", 0, 7));
  EXPECT_EQ(TheReport.PercentText, "0.0");

  EXPECT_TRUE(TextAt(9, 1, " ", 14, 1));
  EXPECT_TRUE(TextAt(10, 1, " ", 14, 1));
  EXPECT_TRUE(TextAt(11, 1, "Congratulations: ", 14, 1));
  EXPECT_TRUE(TextAt(11, 18, "All Directories are in a ", 11, 1));
  EXPECT_TRUE(TextAt(11, 43, "Current", 15, 1));
  EXPECT_TRUE(TextAt(11, 50, " Keepsight...", 11, 1));
  EXPECT_TRUE(TextAt(11, 63, Blanks(18), 15, 1));
  // No line end after the congratulation, no key read, nothing on row 24.
  EXPECT_EQ(CursorRow(), 11);
  EXPECT_EQ(CursorColumn(), 63);
  EXPECT_EQ(PendingKeys(), "k");
  EXPECT_TRUE(TextAt(24, 1, Blanks(80), 15, 1));
}

TEST(ShowStatistics, EveryDirectoryRequiringBackup) {
  PrepareSearchedScreen();
  SetBackupDirectories(NumberedPaths(3, 3), 4);
  TypeAhead("x");
  ShowStatistics();
  EXPECT_EQ(TheReport.PercentText, "100.0");
  EXPECT_TRUE(TextAt(7, 33, " 3 ", 14, 1));
  EXPECT_TRUE(TextAt(8, 42, " 3 ", 14, 0));
  EXPECT_TRUE(TextAt(8, 48, "100.0", 5, 7));
  EXPECT_TRUE(TextAt(8, 53, "% ", 0, 7));
}

}  // namespace
