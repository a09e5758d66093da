#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "report/backup_listing.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"
#include "tests/report/report_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

const std::string Esc = "\x1b";
const std::string EndLineText =
    "End of Keepsight Directory Listing: Press <Any Key> to Continue....";
const std::string StopLineText =
    "Directory Listing Aborted by User: Press <Any Key> to Continue....";
const std::string PromptText = "More... Press <Any Key> to View Additional Backup Directories....";

// The statistics screen as the listing finds it, with a mark on row 23 that
// only the blanking between pages removes.
void PrepareListing(int entryCount) {
  ResetEverything();
  SetColour(Colour::White, Colour::Blue);
  ClearScreen();
  SetColour(Colour::White, Colour::Blue);
  MoveCursor(23, 1);
  WriteText(Repeat(77, '#'));
  MoveCursor(9, 1);
  SetBackupDirectories(NumberedPaths(entryCount, 3), entryCount + 5);
}

// Runs the listing with the keys typed ahead; the exit status when it ran
// out of keys (-1 when it returned).
int RunListing(const std::string& keys) {
  TypeAhead(keys);
  return EndStatusOf([] { ShowBackupListing(); }).value_or(-1);
}

// Entries first..last stand on rows 10, 11, ... in their colours.
::testing::AssertionResult EntriesShown(int first, int last) {
  for (int entry = first; entry <= last; ++entry) {
    const int row = ListFirstRow + entry - first;
    const std::string path = TheScan.BackupList.PathAt(static_cast<size_t>(entry));
    if (auto drive = TextAt(row, 1, path.substr(0, 2), 15, 1); !drive)
      return drive;
    if (auto rest = TextAt(row, 3, path.substr(2), 11, 1); !rest)
      return rest;
  }
  return ::testing::AssertionSuccess();
}

// The closing line on row 24 in its colours, blanks through column 78.
::testing::AssertionResult ClosingLineShown(bool stopped) {
  std::vector<ScreenPiece> pieces;
  if (stopped) {
    pieces = {{"Directory Listing Aborted by User: ", 14, 1}};
  } else {
    pieces = {{"End of ", 14, 1}, {"Keepsight", 15, 1}, {" Directory Listing: ", 14, 1}};
  }
  pieces.insert(pieces.end(),
                {{"Press <", 11, 1}, {"Any Key", 15, 1}, {"> to Continue....", 11, 1}});
  int end = 0;
  for (const auto& piece : pieces)
    end += static_cast<int>(piece.Text.size());
  pieces.push_back({Blanks(78 - end), 11, 1});
  return PiecesAt(24, 1, pieces);
}

// The colour the listing leaves set: 14 on 1, seen in a mark written after it.
::testing::AssertionResult LeftInYellowOnBlue() {
  MoveCursor(25, 1);
  WriteText("*");
  return TextAt(25, 1, "*", 14, 1);
}

::testing::AssertionResult PromptShown(const std::string& indicator, int indicatorColumn) {
  if (auto prompt = PiecesAt(24, 1,
                             {{"More... ", 14, 1},
                              {"Press <", 11, 1},
                              {"Any Key", 15, 1},
                              {"> to View Additional ", 11, 1},
                              {"Backup Directories....", 14, 1}});
      !prompt)
    return prompt;
  const size_t of = indicator.find(" of");
  return PiecesAt(
      24, indicatorColumn,
      {{indicator.substr(0, of), 11, 1}, {" of", 15, 1}, {indicator.substr(of + 3), 11, 1}});
}

TEST(ShowBackupListing, ThirteenEntriesMakeOnePageWithoutPrompt) {
  PrepareListing(13);
  EXPECT_EQ(RunListing("ab"), -1);
  EXPECT_TRUE(EntriesShown(1, 13));
  EXPECT_TRUE(TextAt(23, 1, Repeat(77, '#'), 15, 1)) << "no blanking on a single page";
  EXPECT_TRUE(ClosingLineShown(false));
  EXPECT_EQ(ScreenText(24, 1, 67), EndLineText);
  EXPECT_EQ(PendingKeys(), "b") << "one key after the end line, no key for a prompt";
  EXPECT_TRUE(LeftInYellowOnBlue());
}

TEST(ShowBackupListing, FourteenEntriesWaitAtTheFirstPrompt) {
  PrepareListing(14);
  EXPECT_EQ(RunListing(""), 1) << "the listing waits for a key after the first page";
  EXPECT_TRUE(EntriesShown(1, 13));
  EXPECT_TRUE(TextAt(23, 1, Repeat(77, '#'), 15, 1));
  EXPECT_TRUE(PromptShown("1 of 2", 73));
  EXPECT_EQ(ScreenText(24, 1, 65), PromptText);
  EXPECT_EQ(ScreenText(24, 73, 78), "1 of 2");
}

TEST(ShowBackupListing, FourteenthEntryStandsAloneOnTheSecondPage) {
  PrepareListing(14);
  // An extended key (cursor down) is one key press at the prompt.
  EXPECT_EQ(RunListing(std::string("\0P", 2) + "z"), -1);
  EXPECT_TRUE(EntriesShown(14, 14));
  for (int row = 11; row <= 23; ++row) {
    EXPECT_TRUE(TextAt(row, 1, Blanks(77), 11, 1)) << "row " << row;
  }
  EXPECT_TRUE(ClosingLineShown(false)) << "the end line covers the page indicator";
  EXPECT_EQ(PendingKeys(), "");
}

TEST(ShowBackupListing, FullPagesEndWithoutAPromptAfterTheLast) {
  PrepareListing(26);
  EXPECT_EQ(RunListing(" q!"), -1);
  EXPECT_TRUE(EntriesShown(14, 26));
  EXPECT_TRUE(TextAt(23, 1, Blanks(77), 11, 1));
  EXPECT_TRUE(ClosingLineShown(false));
  EXPECT_EQ(PendingKeys(), "!") << "one key at the prompt, one at the end line";
}

TEST(ShowBackupListing, TwentySevenEntriesShowThreePages) {
  PrepareListing(27);
  EXPECT_EQ(RunListing(" "), 1);
  EXPECT_TRUE(EntriesShown(14, 26)) << "second page waiting at its prompt";
  EXPECT_TRUE(TextAt(23, 1, Blanks(77), 11, 1)) << "rows 10 to 23 blanked before the page";
  EXPECT_TRUE(PromptShown("2 of 3", 73));

  PrepareListing(27);
  EXPECT_EQ(RunListing("\r\rx"), -1);
  EXPECT_TRUE(EntriesShown(27, 27));
  EXPECT_TRUE(TextAt(11, 1, Blanks(77), 11, 1));
  EXPECT_TRUE(ClosingLineShown(false));
  EXPECT_EQ(ScreenText(24, 1, 78), EndLineText + Blanks(11));
}

TEST(ShowBackupListing, PageIndicatorEndsInColumn78) {
  PrepareListing(150);  // twelve pages
  EXPECT_EQ(RunListing(std::string(9, ' ')), 1);
  EXPECT_TRUE(PromptShown("10 of 12", 71));
  EXPECT_TRUE(EntriesShown(118, 130));
}

TEST(ShowBackupListing, EscAtTheFirstPromptStopsTheListing) {
  PrepareListing(20);
  EXPECT_EQ(RunListing(Esc + Esc + "n"), -1) << "Esc at the stop line also returns";
  EXPECT_TRUE(EntriesShown(1, 13)) << "the first page stays";
  EXPECT_TRUE(TextAt(23, 1, Repeat(77, '#'), 15, 1)) << "no blanking after Esc";
  EXPECT_TRUE(ClosingLineShown(true));
  EXPECT_EQ(ScreenText(24, 1, 78), StopLineText + Blanks(12));
  EXPECT_EQ(PendingKeys(), "n");
  EXPECT_TRUE(LeftInYellowOnBlue());
}

// A screen in 0 on 7 with the listing's entries set: what the listing
// leaves in these colours it has not touched.
void PrepareListingOnGrey(const std::vector<std::string>& paths) {
  ResetEverything();
  SetColour(Colour::Black, Colour::LightGrey);
  ClearScreen();
  SetColour(Colour::White, Colour::Blue);
  MoveCursor(9, 1);
  SetBackupDirectories(paths, static_cast<int>(paths.size()) + 5);
}

TEST(ShowBackupListing, PathLongerThanARowStaysOnItsRow) {
  // Deeper than DOS would go, but a FAT volume can hold it: 2 + 20 x 13
  // characters, as the 13th entry of a page (row 22) and on the next page.
  std::string deep = "C:";
  for (int level = 1; level <= 20; ++level)
    deep += "\\LEVEL" + std::to_string(100 + level) + ".DIR";
  ASSERT_GT(deep.size(), 240u);
  std::vector<std::string> paths = NumberedPaths(14, 3);
  paths[12] = deep;
  paths[13] = deep;

  PrepareListingOnGrey(paths);
  EXPECT_EQ(RunListing(""), 1) << "waiting at the first prompt";
  EXPECT_TRUE(EntriesShown(1, 12));
  EXPECT_TRUE(TextAt(22, 1, deep.substr(0, 2), 15, 1));
  EXPECT_TRUE(TextAt(22, 3, deep.substr(2, 78), 11, 1)) << "cut at the end of its row";
  EXPECT_TRUE(ColoursAt(23, 1, 80, 0, 7)) << "row 23 untouched";
  EXPECT_TRUE(ColoursAt(25, 1, 80, 0, 7)) << "row 25 untouched, nothing scrolled";
  EXPECT_TRUE(ColoursAt(1, 1, 80, 0, 7)) << "row 1 untouched";
  EXPECT_TRUE(PromptShown("1 of 2", 73));
  EXPECT_TRUE(TextAt(24, 79, "  ", 0, 7)) << "the prompt row keeps its last two cells";

  PrepareListingOnGrey(paths);
  EXPECT_EQ(RunListing(" x"), -1);
  EXPECT_TRUE(TextAt(10, 3, deep.substr(2, 78), 11, 1));
  EXPECT_TRUE(TextAt(11, 1, Blanks(77), 11, 1)) << "the next row stays blank";
  EXPECT_TRUE(ClosingLineShown(false));
  EXPECT_TRUE(ColoursAt(25, 1, 80, 0, 7));
  EXPECT_TRUE(ColoursAt(1, 1, 80, 0, 7));
}

}  // namespace
