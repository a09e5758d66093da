// The progress row keeps its paths back and draws them later: what it then
// leaves on the screen must be, cell for cell and to the cursor, what writing
// each path at once leaves (50 blanks from the progress column, then the
// path, running on into the rows below and scrolling the screen past row 25).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/screen.h"
#include "run/progress_row.h"
#include "run/run_values.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// One path shown: the directory it is shown in, its name, where the cursor goes.
struct ShownPath {
  std::string Directory;
  std::string Name;
  ProgressCursor Cursor = ProgressCursor::AfterPath;
};

// The screen as the tests compare it: every cell and the cursor.
struct ScreenState {
  std::vector<std::uint16_t> Cells;
  int Row = 0;
  int Column = 0;
};

ScreenState StateOfScreen() {
  ScreenState state;
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const ScreenCell cell = ReadCell(row, column);
      state.Cells.push_back(static_cast<std::uint16_t>(cell.Character << 8 | cell.Attribute));
    }
  }
  state.Row = CursorRow();
  state.Column = CursorColumn();
  return state;
}

// A screen with something in every row, so that a path leaving a cell as it
// was shows, and the colours of the progress row.
void DrawBackground(int column) {
  ResetScreen();
  SetColour(Colour::Yellow, Colour::Blue);
  for (int row = 1; row <= ScreenRows; ++row) {
    MoveCursor(row, 1);
    WriteText(std::string(ScreenColumns - 1, static_cast<char>('a' + row % 26)));
  }
  SetColour(Colour::LightCyan, Colour::Blue);
  TheRun.ProgressColumn = column;
}

std::string PathOf(const ShownPath& shown) {
  if (!shown.Directory.empty() && shown.Directory.back() == '\\')
    return shown.Directory + shown.Name;
  return shown.Directory + "\\" + shown.Name;
}

// Each path written at once, the way the row shows it.
ScreenState WrittenAtOnce(const std::vector<ShownPath>& paths, int column) {
  DrawBackground(column);
  for (const ShownPath& shown : paths) {
    MoveCursor(ProgressRow, column);
    WriteText(Blanks(50));
    MoveCursor(ProgressRow, column);
    WriteText(PathOf(shown));
    if (shown.Cursor == ProgressCursor::NextRow)
      EndLine();
  }
  return StateOfScreen();
}

ScreenState ShownByTheRow(const std::vector<ShownPath>& paths, int column) {
  DrawBackground(column);
  TheRun = RunValues{};
  TheRun.ProgressColumn = column;
  std::string directory = "\x01";
  for (const ShownPath& shown : paths) {
    if (shown.Directory != directory) {
      directory = shown.Directory;
      SetProgressDirectory(directory);
    }
    ShowProgressEntry(shown.Name, shown.Cursor);
  }
  DrawProgress();
  return StateOfScreen();
}

// A directory of `length` characters: "C:\" and names of eight letters.
std::string DirectoryOf(std::size_t length) {
  std::string text = "C:";
  for (char letter = 'A'; text.size() + 9 <= length; letter = letter == 'Z' ? 'A' : letter + 1)
    text += "\\" + std::string(8, letter);
  text += "\\" + std::string(length - text.size() - 1, 'X');
  return text;
}

struct Sequence {
  const char* What;
  std::vector<ShownPath> Paths;
};

std::vector<Sequence> Sequences() {
  const std::string shortDirectory = "C:\\DOS";
  const std::string wideDirectory = DirectoryOf(70);   // past the cleared width into row 4
  const std::string rowsDirectory = DirectoryOf(600);  // over several rows, no scrolling
  const std::string nearEnd = DirectoryOf(1800);       // the names end close to row 25
  const std::string oneRow = DirectoryOf(1850);        // scrolls the screen one row
  const std::string twoRows = DirectoryOf(1930);       // two rows
  const std::string manyRows = DirectoryOf(2300);      // more than two rows
  const std::string pastScreen = DirectoryOf(9000);    // far more than a screen
  return {
      {"short paths",
       {{shortDirectory, "A.TXT"}, {shortDirectory, "LONGNAME.DOC"}, {shortDirectory, "B"}}},
      {"first-level names ending each line",
       {{"C:\\", "DOS", ProgressCursor::NextRow}, {"C:\\", "UTILITIES", ProgressCursor::NextRow}}},
      {"a long path, then shorter ones leave its tail",
       {{wideDirectory, "LONGNAME.DOC"}, {shortDirectory, "A"}, {wideDirectory, "B"}}},
      {"tails of falling length",
       {{rowsDirectory, "LONGNAME.DOC"},
        {wideDirectory, "A.TXT"},
        {shortDirectory, "X"},
        {rowsDirectory, "A"},
        {shortDirectory, "Y"}}},
      {"one row and two rows scrolled",
       {{wideDirectory, "A"},
        {oneRow, "A.TXT"},
        {shortDirectory, "B"},
        {twoRows, "C.TXT"},
        {shortDirectory, "D"}}},
      {"paths past the end of the screen",
       {{shortDirectory, "A"},
        {manyRows, "A.TXT"},
        {pastScreen, "B.TXT"},
        {pastScreen, "C"},
        {wideDirectory, "D"},
        {manyRows, "E"}}},
      {"names at the last row, ending the line",
       {{nearEnd, "A", ProgressCursor::NextRow},
        {nearEnd, "ABCDEFGH.TXT", ProgressCursor::NextRow},
        {shortDirectory, "Z", ProgressCursor::NextRow}}},
      {"a scrolled path, then the directory changes",
       {{pastScreen, "A"}, {manyRows, "B"}, {shortDirectory, "C"}, {pastScreen, "D"}}},
  };
}

TEST(ProgressRow, ShowsWhatWritingEachPathAtOnceShows) {
  for (const int column : {20, 25}) {
    for (const Sequence& sequence : Sequences()) {
      const ScreenState expected = WrittenAtOnce(sequence.Paths, column);
      const ScreenState shown = ShownByTheRow(sequence.Paths, column);
      EXPECT_EQ(shown.Cells, expected.Cells) << sequence.What << ", column " << column;
      EXPECT_EQ(shown.Row, expected.Row) << sequence.What << ", column " << column;
      EXPECT_EQ(shown.Column, expected.Column) << sequence.What << ", column " << column;
    }
  }
}

TEST(ProgressRow, EveryPrefixOfASequence) {
  // What the row leaves after each path, not only after the last one: a
  // frame can come at any of them.
  for (const Sequence& sequence : Sequences()) {
    for (std::size_t count = 1; count <= sequence.Paths.size(); ++count) {
      const std::vector<ShownPath> paths(
          sequence.Paths.begin(), sequence.Paths.begin() + static_cast<std::ptrdiff_t>(count));
      EXPECT_EQ(ShownByTheRow(paths, 20).Cells, WrittenAtOnce(paths, 20).Cells)
          << sequence.What << ", the first " << count;
    }
  }
}

TEST(ProgressRow, NothingIsWrittenUntilItIsDrawn) {
  DrawBackground(20);
  const ScreenState before = StateOfScreen();
  TheRun = RunValues{};
  SetProgressDirectory("C:\\DOS");
  ShowProgressEntry("A.TXT");
  EXPECT_EQ(StateOfScreen().Cells, before.Cells);
  DrawProgress();
  EXPECT_TRUE(TextAt(3, 20, "C:\\DOS\\A.TXT", 11, 1));
  // Drawn once, the row holds nothing more back.
  const ScreenState drawn = StateOfScreen();
  DrawProgress();
  EXPECT_EQ(StateOfScreen().Cells, drawn.Cells);
}

}  // namespace
