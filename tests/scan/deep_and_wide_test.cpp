// Trees far deeper and wider than any fixed size of the table or of a
// listing: the walk and the search give the whole answer, and what the
// progress row shows at the end is what writing the last path showed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/screen.h"
#include "run/progress_row.h"
#include "scan/backup_search.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"
#include "scan/tree_walk.h"
#include "tests/scan/scan_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

using Paths = std::vector<std::string>;

// "C:\LEVEL001\LEVEL002...\LEVELnnn".
std::string ChainPath(int levels) {
  std::string path = "C:";
  for (int level = 1; level <= levels; ++level) {
    std::string number = std::to_string(level);
    path += "\\LEVEL" + std::string(3 - number.size(), '0') + number;
  }
  return path;
}

// The screen that writing path on the progress row leaves when it runs past
// the end of the screen by three rows or more: it alone decides every cell.
std::vector<std::string> ScreenOfOneLongPath(const std::string& path) {
  SetColour(Colour::LightCyan, Colour::Blue);
  ClearScreen();
  MoveCursor(ProgressRow, 25);
  WriteText(Blanks(50));
  MoveCursor(ProgressRow, 25);
  WriteText(path);
  std::vector<std::string> rows;
  for (int row = 1; row <= ScreenRows; ++row)
    rows.push_back(ScreenRowText(row));
  return rows;
}

TEST(DeepAndWide, AChainOf240LevelsIsMappedAndSearchedWhole) {
  PrepareDrive("scan_chain");
  MapWholeDrive();
  ASSERT_EQ(TheScan.FirstLevelCount, 2);
  EXPECT_EQ(TheScan.MappedCount, 1 + 240);
  const Paths branch = BranchOf(2);
  ASSERT_EQ(branch.size(), 240u);
  for (int level = 1; level <= 240; ++level)
    EXPECT_EQ(branch[static_cast<std::size_t>(level - 1)], ChainPath(level)) << level;
  EXPECT_TRUE(TableIsConsistent());

  SearchBackupNeeded();
  EXPECT_EQ(UsedEntries(TheScan.BackupList.Paths(), TheScan.BackupCount),
            (Paths{ChainPath(100), ChainPath(200), ChainPath(240)}));
  // The last file examined, NEW.TXT of LEVEL240 (F.TXT before it is
  // cleared), is 2,171 characters long: what its writing left on the screen.
  std::vector<std::string> shown;
  for (int row = 1; row <= ScreenRows; ++row)
    shown.push_back(ScreenRowText(row));
  const int cursorRow = CursorRow();
  const int cursorColumn = CursorColumn();
  EXPECT_EQ(shown, ScreenOfOneLongPath(ChainPath(240) + "\\NEW.TXT"));
  EXPECT_EQ(cursorRow, CursorRow());
  EXPECT_EQ(cursorColumn, CursorColumn());
}

TEST(DeepAndWide, WholeRunsGiveTheWholeAnswer) {
  // The whole program, start to quit, as the report for other programs has it.
  struct Case {
    const char* Fixture;
    int Mapped;
    int RequiringBackup;
    const char* Last;
  };
  const Case cases[] = {
      {"scan_chain", 240, 3, "C:\\LEVEL001"},
      {"scan_wide", 600 + 1 + 1500 + 1, 4, "C:\\D600"},
  };
  for (const Case& c : cases) {
    const std::string report = ScratchFolder() + "/report.csv";
    EXPECT_EQ(RunInProcess({"--drive", "C=" + FixtureImage(c.Fixture), "--keys", "\\e\\eq",
                            "--report", report}),
              0)
        << c.Fixture;
    EXPECT_EQ(TheScan.MappedCount - 1, c.Mapped) << c.Fixture;
    EXPECT_EQ(TheScan.BackupCount, c.RequiringBackup) << c.Fixture;
    const std::string text = FileBytes(report);
    EXPECT_NE(text.find("directories_mapped," + std::to_string(c.Mapped)), std::string::npos)
        << c.Fixture << ":\n"
        << text;
    EXPECT_NE(text.find("directories_requiring_backup," + std::to_string(c.RequiringBackup)),
              std::string::npos)
        << c.Fixture;
    ASSERT_GE(TheScan.BackupCount, 1) << c.Fixture;
    EXPECT_EQ(TheScan.BackupList.PathAt(static_cast<std::size_t>(TheScan.BackupCount))
                  .substr(0, std::string(c.Last).size()),
              c.Last)
        << c.Fixture;
  }
}

}  // namespace
