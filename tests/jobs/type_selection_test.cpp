/*
 * Checks how a backup type is chosen for each path in BackupList, one key per directory: 1 adds a
 * new master job, 2 an add-on job, and 3 skips it. DrawBackupTypeWindow draws the box and the
 * list, then SelectBackupTypes reads the typed-ahead keys and writes jobs to TheJobs while marking
 * the list on the left. The tests compare both results, since the screen may shorten a path that
 * the job keeps whole. Status 1 means the keys ran out with a directory still undecided, 0 a
 * confirmed quit, and nullopt that the whole list was decided.
 */
#include "jobs/type_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/backup_jobs.h"
#include "jobs/job_list.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "platform/pc/speaker.h"
#include "tests/jobs/backup_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

constexpr int EarlierForeground = 2;  // the screen the window is drawn over
constexpr int EarlierBackground = 4;

// Takes the paths themselves rather than a count, because several tests depend on exact path
// lengths. The second clear gives untouched cells a colour that the blue list and black box do not
// use.
void StartOverEarlierScreen(const std::vector<std::string>& paths) {
  StartBackupTest(paths);
  SetColour(static_cast<Colour>(EarlierForeground), static_cast<Colour>(EarlierBackground));
  ClearScreen();
}

// Draws the window and decides with keys typed ahead; the exit status when
// the run ended (1: the keys ran out), or nullopt when the choice returned.
std::optional<int> SelectWithKeys(const std::string& keys) {
  // The window must be on the screen before the choice starts. Drawing reads no keys, so it can
  // stay outside the call whose exit status is caught.
  DrawBackupTypeWindow();
  TypeAhead(DosKeysOf(keys));
  return EndStatusOf([] { SelectBackupTypes(); });
}

// The 19 characters of the prompt end at column 67, the field covers 68 to 70 and the cursor
// stands in its middle. Whether the cursor shows is left to the caller, as this also runs after
// drawing alone.
void ExpectTypePrompt() {
  EXPECT_TRUE(TextAt(18, 49, "Enter Backup Type: ", 11, 0));
  EXPECT_TRUE(TextAt(18, 68, "   ", 0, 7));
  EXPECT_EQ(CursorRow(), 18);
  EXPECT_EQ(CursorColumn(), 69);
}

// Row 12: blanks in 7 on 0 and the name, with its blanks, in 15 on 7 at column.
void ExpectNameLine(const std::string& name, int column) {
  // First column after the name and its two blanks. Together the three parts must fill the 37
  // columns 41 to 77: "\UTIL\NEW" at 55 gives 14 blanks, 11 characters and 12 blanks. The column
  // must be at least 41 and end at most 78, because a negative count cast to size_t would ask for
  // a huge string.
  const int end = column + static_cast<int>(name.size()) + 2;
  EXPECT_TRUE(TextAt(12, 41, std::string(static_cast<size_t>(column - 41), ' '), 7, 0));
  EXPECT_TRUE(TextAt(12, column, " " + name + " ", 15, 7));
  EXPECT_TRUE(TextAt(12, end, std::string(static_cast<size_t>(78 - end), ' '), 7, 0));
}

TEST(BackupTypeWindow, DrawsBoxChoicesPromptAndStatusOverTheOptionsWindow) {
  StartOverEarlierScreen(NumberedPaths(3, 2));
  DrawBackupTypeWindow();

  const std::string top = Cp437("╒") + std::string(37, '\xCD') + Cp437("╕");
  // This box is one column narrower than the options window and ends at 78. Its top line shows 10
  // characters before the 20 of the title and the last 9 from index 30 after it.
  EXPECT_TRUE(TextAt(10, 40, top.substr(0, 10), 11, 0));
  EXPECT_TRUE(TextAt(10, 50, " Select Backup Type ", 7, 0));
  EXPECT_TRUE(TextAt(10, 70, top.substr(30), 11, 0));
  for (int row = 11; row <= 18; ++row) {
    EXPECT_TRUE(TextAt(row, 40, Cp437("│"), 11, 0)) << "row " << row;
    EXPECT_TRUE(TextAt(row, 78, Cp437("│"), 11, 0)) << "row " << row;
  }
  EXPECT_TRUE(TextAt(19, 40, Cp437("╘") + std::string(37, '\xCD') + Cp437("╛"), 11, 0));
  // Row 12 is blank here because no directory is being decided yet; its name appears there once
  // SelectBackupTypes runs.
  for (const int row : {11, 12, 13, 17}) {
    EXPECT_TRUE(TextAt(row, 41, std::string(37, ' '), 11, 0)) << "row " << row;
  }
  // The options window's right border at column 79 is wiped to blue.
  for (int row = 10; row <= 19; ++row) {
    EXPECT_TRUE(TextAt(row, 79, " ", 11, 1)) << "row " << row;
    EXPECT_TRUE(ColoursAt(row, 80, 80, EarlierForeground, EarlierBackground)) << "row " << row;
  }

  struct Piece {
    int Row, Column;
    std::string Text;
    int Foreground;
  };
  const std::vector<Piece> pieces = {
      {14, 43, "1. ", 15},
      {14, 46, "Create ", 14},
      {14, 53, "New Master", 11},
      {14, 63, " Diskette(s)", 14},
      {15, 43, "2. ", 15},
      {15, 46, "Add File(s)", 11},
      {15, 57, " to Existing Master", 14},
      {16, 43, "3. ", 15},
      {16, 46, "Skip", 11},
      {16, 50, " this Directory for Backup", 14},
  };
  for (const auto& piece : pieces) {
    EXPECT_TRUE(TextAt(piece.Row, piece.Column, piece.Text, piece.Foreground, 0)) << piece.Text;
  }
  ExpectTypePrompt();
  EXPECT_TRUE(TextAt(24, 1, "Marlowtek ", 14, 1));
  EXPECT_TRUE(TextAt(24, 39, "Select TYPE of Backup Desired...", 11, 1));
  EXPECT_TRUE(TextAt(24, 71, std::string(10, ' '), 15, 1));

  for (int i = 1; i <= 3; ++i) {
    // Drawing alone shows the list in colour 11 throughout. The highlight in 14 comes only when a
    // directory's turn starts.
    EXPECT_TRUE(TextAt(9 + i, 1, "C:", 15, 1));
    EXPECT_TRUE(TextAt(9 + i, 3, NumberedPaths(i, 2).back().substr(2), 11, 1));
  }
  EXPECT_TRUE(ColoursAt(13, 1, 39, EarlierForeground, EarlierBackground));
  for (int row = 20; row <= 23; ++row) {
    EXPECT_TRUE(ColoursAt(row, 40, 80, EarlierForeground, EarlierBackground)) << "row " << row;
  }
}

TEST(BackupTypeWindow, ShowsTheDirectoryBeingDecided) {
  StartOverEarlierScreen({"C:\\UTIL", "C:\\UTIL\\NEW"});
  // One key for two directories stops the run while the second is waiting, which keeps its
  // highlight and its name on the screen.
  ASSERT_EQ(SelectWithKeys("3"), 1);  // the keys ran out at the second directory
  EXPECT_TRUE(TextAt(11, 3, "\\UTIL\\NEW", 14, 1));
  // L = 11: column 41 + (39 - 11) / 2 = 55.
  ExpectNameLine("\\UTIL\\NEW", 55);
  ExpectTypePrompt();
  EXPECT_TRUE(CursorIsVisible());
}

TEST(BackupTypeWindow, ChoicesBuildJobsInListOrderAndMarkTheColumn) {
  StartOverEarlierScreen(NumberedPaths(3, 2));
  EXPECT_EQ(SelectWithKeys("132"), std::nullopt);
  // Jobs are numbered from 1 without gaps: the skipped second directory takes no entry, so the
  // third becomes job 2.
  ASSERT_EQ(TheJobs.JobCount, 2);
  EXPECT_EQ(TheJobs.BackupJobList[1].Path, "C:\\DIR01");
  EXPECT_EQ(TheJobs.BackupJobList[1].Type, BackupType::Master);
  EXPECT_EQ(TheJobs.BackupJobList[2].Path, "C:\\DIR03");
  EXPECT_EQ(TheJobs.BackupJobList[2].Type, BackupType::AddOn);

  // The path and one blank take columns 3 to 9, so the three-part mark stands at 10 to 12: N for a
  // new master, A for an add-on.
  EXPECT_TRUE(TextAt(10, 3, "\\DIR01 ", 11, 1));
  EXPECT_TRUE(TextAt(10, 10, "<", 15, 1));
  EXPECT_TRUE(TextAt(10, 11, "N", 14, 1));
  EXPECT_TRUE(TextAt(10, 12, ">", 15, 1));
  // A skipped directory turns to colour 5 and gets the blank but no mark, so the earlier screen is
  // still there from column 10.
  EXPECT_TRUE(TextAt(11, 3, "\\DIR02 ", 5, 1));
  EXPECT_TRUE(ColoursAt(11, 10, 39, EarlierForeground, EarlierBackground));
  EXPECT_TRUE(TextAt(12, 3, "\\DIR03 ", 11, 1));
  EXPECT_TRUE(TextAt(12, 10, "<", 15, 1));
  EXPECT_TRUE(TextAt(12, 11, "A", 11, 1));
  EXPECT_TRUE(TextAt(12, 12, ">", 15, 1));
  EXPECT_FALSE(CursorIsVisible());
  EXPECT_TRUE(ToneLog().empty());
}

TEST(BackupTypeWindow, SkippingEveryDirectoryLeavesNoJob) {
  StartOverEarlierScreen(NumberedPaths(3, 2));
  // An empty job list is an ordinary return and not an end of the run.
  EXPECT_EQ(SelectWithKeys("333"), std::nullopt);
  EXPECT_EQ(TheJobs.JobCount, 0);
}

TEST(BackupTypeWindow, OtherKeysBeepAndKeepTheSameDirectory) {
  StartOverEarlierScreen(NumberedPaths(2, 2));
  EXPECT_EQ(SelectWithKeys("{F1}4{Up}\\r2x1"), std::nullopt);
  // F1, 4, Up, Enter and x are refused. Only 2 and 1 decide, and they go to the first and second
  // directory in that order, so a refused key uses up no directory.
  EXPECT_EQ(CountBeeps(), 5);
  ASSERT_EQ(TheJobs.JobCount, 2);
  EXPECT_EQ(TheJobs.BackupJobList[1].Type, BackupType::AddOn);
  EXPECT_EQ(TheJobs.BackupJobList[2].Type, BackupType::Master);
}

TEST(BackupTypeWindow, LongPathsAreShortenedOnlyOnTheScreen) {
  const std::string path33 = "C:\\ABCDEFGH\\IJKLMNOP\\QRSTUVWX\\YZ1";
  const std::string path34 = path33 + "2";
  const std::string path40 = path34 + "\\45678";
  ASSERT_EQ(path33.size(), 33u);
  ASSERT_EQ(path40.size(), 40u);
  struct Case {
    std::string Path;
    std::string Shown;  // from the third character on
    int Column;
  };
  // Up to 31 characters after the drive are shown whole. Path33 has exactly 31; path34 has 32 and
  // is cut to 29 plus two dots, again 31. With its two blanks each name is 33 wide, so the column
  // is 41 + (39 - 33) / 2 = 44.
  const std::vector<Case> cases = {
      {path33, path33.substr(2), 44},
      {path34, path34.substr(2, 29) + "..", 44},
      {path40, path40.substr(2, 29) + "..", 44},
  };
  for (const auto& c : cases) {
    // The tested path comes second, so that skipping the first makes it the highlighted line on
    // row 11.
    StartOverEarlierScreen({"C:\\FIRST", c.Path});
    ASSERT_EQ(SelectWithKeys("3"), 1) << c.Path;
    EXPECT_TRUE(TextAt(11, 3, c.Shown, 14, 1)) << c.Path;
    ExpectNameLine(c.Shown, c.Column);
    // The job keeps the full path.
    StartOverEarlierScreen({"C:\\FIRST", c.Path});
    EXPECT_EQ(SelectWithKeys("32"), std::nullopt) << c.Path;
    ASSERT_EQ(TheJobs.JobCount, 1) << c.Path;
    EXPECT_EQ(TheJobs.BackupJobList[1].Path, c.Path);
  }
}

TEST(BackupTypeWindow, MarkShowsTheFullPath) {
  const std::string path = "C:\\ABCDEFGH\\IJKLMNOP\\QRSTUVWX\\YZ12";
  ASSERT_EQ(path.size(), 34u);
  StartOverEarlierScreen({path});
  EXPECT_EQ(SelectWithKeys("1"), std::nullopt);
  // Marking writes the 32 characters after the drive in full, although the same path is shortened
  // while it is being decided. With the blank they end at column 35, which puts the mark at 36 to
  // 38.
  EXPECT_TRUE(TextAt(10, 3, path.substr(2) + " ", 11, 1));
  EXPECT_TRUE(TextAt(10, 36, "<", 15, 1));
  EXPECT_TRUE(TextAt(10, 37, "N", 14, 1));
  EXPECT_TRUE(TextAt(10, 38, ">", 15, 1));
}

TEST(BackupTypeWindow, MarkedLinesLongerThanARowEndAtColumn80) {
  // 100 characters: deeper than DOS goes, but a FAT volume may hold it.
  std::string longPath = "C:";
  while (longPath.size() < 100)
    longPath += "\\ABCDEFGH";
  longPath.resize(100);
  struct Piece {
    int Column;
    std::string Text;
    int Foreground;
  };
  struct Case {
    std::string Key;
    std::vector<Piece> Pieces;  // row 10 from column 3 to 80
  };
  // Row 10 has 78 columns left after "C:". A marked line gives three of them to the mark and one
  // to the blank, so 74 characters of the path remain. A skipped line has no mark and shows 78.
  const std::vector<Case> cases = {
      {"1", {{3, longPath.substr(2, 74) + " ", 11}, {78, "<", 15}, {79, "N", 14}, {80, ">", 15}}},
      {"2", {{3, longPath.substr(2, 74) + " ", 11}, {78, "<", 15}, {79, "A", 11}, {80, ">", 15}}},
      {"3", {{3, longPath.substr(2, 78), 5}}},
  };
  for (const auto& c : cases) {
    StartOverEarlierScreen({longPath, "C:\\DIR02"});
    ASSERT_EQ(SelectWithKeys(c.Key), 1) << c.Key;
    for (const auto& piece : c.Pieces) {
      EXPECT_TRUE(TextAt(10, piece.Column, piece.Text, piece.Foreground, 1)) << c.Key;
    }
    // The next directory's line is whole, and nothing runs on behind it.
    EXPECT_TRUE(TextAt(11, 1, "C:", 15, 1)) << c.Key;
    EXPECT_TRUE(TextAt(11, 3, "\\DIR02", 14, 1)) << c.Key;
    EXPECT_TRUE(ColoursAt(11, 9, 39, EarlierForeground, EarlierBackground)) << c.Key;
    // The one key typed decides the long path alone, so there is one job unless it was skipped.
    ASSERT_EQ(TheJobs.JobCount, c.Key == "3" ? 0 : 1) << c.Key;
  }
}

TEST(BackupTypeWindow, TheFourteenthDirectoryStartsANewPage) {
  StartOverEarlierScreen(NumberedPaths(14, 2));
  // Thirteen skips use up the first page, rows 10 to 22, and the run stops with the fourteenth
  // directory waiting at the top of the second.
  ASSERT_EQ(SelectWithKeys(std::string(13, '3')), 1);
  EXPECT_TRUE(TextAt(10, 1, "C:", 15, 1));
  EXPECT_TRUE(TextAt(10, 3, "\\DIR14", 14, 1));
  // The new page blanks the rest of the old list in blue, columns 9 to 39 here and 1 to 39 on the
  // rows below. Otherwise names from the first page would stay beside the new one.
  EXPECT_TRUE(TextAt(10, 9, std::string(31, ' '), 15, 1));
  for (int row = 11; row <= 22; ++row) {
    EXPECT_TRUE(TextAt(row, 1, std::string(39, ' '), 15, 1)) << "row " << row;
  }
  EXPECT_TRUE(ColoursAt(23, 1, 80, EarlierForeground, EarlierBackground));
  // The name with its blanks is 8 wide, and 41 + (39 - 8) / 2 rounds down to 56.
  ExpectNameLine("\\DIR14", 56);

  // Thirteen directories stay on one page.
  StartOverEarlierScreen(NumberedPaths(13, 2));
  // Deciding the last directory of a full page returns without turning it, so all thirteen lines
  // remain in the skipped colour.
  EXPECT_EQ(SelectWithKeys(std::string(13, '3')), std::nullopt);
  for (int row = 10; row <= 22; ++row) {
    EXPECT_TRUE(TextAt(row, 3, NumberedPaths(row - 9, 2).back().substr(2), 5, 1)) << "row " << row;
  }
}

TEST(BackupTypeWindow, EscAsksWhetherToQuit) {
  StartOverEarlierScreen(NumberedPaths(2, 2));
  ASSERT_EQ(SelectWithKeys("\\e"), 1);
  // The question stands one column left of the one in the options window and uses colours 15 and
  // 14 in place of 14 and 11.
  EXPECT_TRUE(TextAt(18, 43, "Quit Keepsight II? (", 15, 0));
  EXPECT_TRUE(TextAt(18, 63, "Y/N", 14, 0));
  EXPECT_TRUE(TextAt(18, 66, "): ", 15, 0));
  EXPECT_TRUE(TextAt(18, 69, " Y ", 0, 7));
  EXPECT_EQ(CursorColumn(), 70);
  EXPECT_TRUE(CursorIsVisible());
  EXPECT_EQ(CountBeeps(), 1);
}

TEST(BackupTypeWindow, NAtTheQuitPromptReturnsToTheSameDirectory) {
  StartOverEarlierScreen(NumberedPaths(2, 2));
  ASSERT_EQ(SelectWithKeys("1\\ex{F2}n"), 1);
  // One beep for Esc and one each for x and F2, which are refused at the quit prompt.
  EXPECT_EQ(CountBeeps(), 3);
  // The question began at 43 and its field ended at 71, while the type prompt covers only 49 to
  // 70. What sticks out on both sides must be blanked.
  EXPECT_TRUE(TextAt(18, 43, std::string(6, ' '), 0, 0));
  EXPECT_TRUE(TextAt(18, 72, std::string(5, ' '), 0, 0));
  ExpectTypePrompt();
  EXPECT_TRUE(TextAt(11, 3, "\\DIR02", 14, 1));
  ExpectNameLine("\\DIR02", 56);
  // The job chosen before Esc is kept, and the second directory is still the one being asked for.
  EXPECT_EQ(TheJobs.JobCount, 1);

  StartOverEarlierScreen(NumberedPaths(2, 2));
  EXPECT_EQ(SelectWithKeys("1\\eN2"), std::nullopt);
  ASSERT_EQ(TheJobs.JobCount, 2);
  EXPECT_EQ(TheJobs.BackupJobList[2].Path, "C:\\DIR02");
  EXPECT_EQ(TheJobs.BackupJobList[2].Type, BackupType::AddOn);
}

TEST(BackupTypeWindow, EnterOrYAtTheQuitPromptEndsTheRun) {
  // The last case quits after a type was already chosen for the first directory; that job does not
  // change the exit status.
  for (const std::string keys : {"\\e\\r", "\\ey", "1\\eY"}) {
    StartOverEarlierScreen(NumberedPaths(2, 2));
    EXPECT_EQ(SelectWithKeys(keys), 0) << keys;
    EXPECT_FALSE(CursorIsVisible()) << keys;
    EXPECT_EQ(PendingKeys(), "") << keys;
  }
}

}  // namespace
