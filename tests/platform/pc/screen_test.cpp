/*
 * Checks the screen of 25 rows and 80 columns kept in memory: text is written at the cursor in the
 * current colours, then cells, row texts and the cursor are read back. Cursor, colours and cells
 * are shared state, so the calls within a test build on each other. Rows and columns count from 1,
 * but the vector from ScreenLines is indexed from 0. Filling column 80 moves the cursor on at
 * once, and the wrapping and scrolling cases follow from that.
 */
#include "platform/pc/screen.h"

#include <gtest/gtest.h>

#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

class ScreenTest : public ::testing::Test {};

TEST_F(ScreenTest, WritingColumn80MovesToNextRowAtOnce) {
  SetColour(Colour::LightCyan, Colour::Blue);
  MoveCursor(5, 71);
  // Ten characters from column 71 end exactly in column 80. The cursor is then on row 6 before
  // another character arrives, so EndLine goes on to row 7.
  WriteText("0123456789");
  EXPECT_EQ(CursorRow(), 6);
  EXPECT_EQ(CursorColumn(), 1);
  EndLine();
  WriteText("after");
  // The line end after a text that filled column 80 leaves row 6 empty.
  EXPECT_TRUE(TextAt(5, 71, "0123456789", 11, 1));
  EXPECT_EQ(ScreenRowText(6), Blanks(80));
  EXPECT_TRUE(TextAt(7, 1, "after", 11, 1));
}

TEST_F(ScreenTest, LongTextWrapsOntoFollowingRows) {
  MoveCursor(2, 79);
  WriteText("abcd");
  EXPECT_EQ(ScreenText(2, 79, 80), "ab");
  EXPECT_EQ(ScreenText(3, 1, 2), "cd");
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(CursorColumn(), 3);
}

TEST_F(ScreenTest, WritingPastRow25ScrollsUpOneRow) {
  SetColour(Colour::White, Colour::Blue);
  ClearScreen();
  // The labels end well before column 80, so filling row 25 here does not scroll; the first scroll
  // comes from the "!" below.
  for (int row = 1; row <= ScreenRows; ++row) {
    MoveCursor(row, 1);
    WriteText("row " + std::to_string(row));
  }
  SetColour(Colour::Yellow, Colour::Red);
  MoveCursor(25, 80);
  WriteText("!");
  // Column 80 of row 25 scrolled the screen: row 1 is gone, a fresh row 25.
  EXPECT_EQ(ScreenText(1, 1, 5), "row 2");
  EXPECT_EQ(ScreenText(24, 1, 6), "row 25");
  EXPECT_TRUE(TextAt(24, 80, "!", 14, 4));
  // The fresh row takes the colours in force at the scroll, yellow on red (14 on 4), not the blue
  // that ClearScreen used.
  EXPECT_TRUE(TextAt(25, 1, Blanks(80), 14, 4));
  EXPECT_EQ(CursorRow(), 25);
  EXPECT_EQ(CursorColumn(), 1);
  EndLine();
  EXPECT_EQ(ScreenText(1, 1, 5), "row 3");
  // EndLine on the bottom row scrolls as well, so the label from row 25 has now moved up twice.
  EXPECT_EQ(ScreenText(23, 1, 6), "row 25");
}

TEST_F(ScreenTest, MoveCursorKeepsTheCursorOnTheScreen) {
  struct Case {
    int Row, Column;
    int ShownRow, ShownColumn;
  };
  // Row and column are limited separately: -7, 40 changes just the row, giving 1, 40. The values
  // of 1 << 30 show that the limit also holds far off the screen.
  const Case cases[] = {
      {0, 0, 1, 1},    {-7, 40, 1, 40},  {26, 81, 25, 80},           {12, 1000, 12, 80},
      {25, -1, 25, 1}, {13, 41, 13, 41}, {1 << 30, 1 << 30, 25, 80},
  };
  SetColour(Colour::Yellow, Colour::Blue);
  for (const Case& c : cases) {
    MoveCursor(c.Row, c.Column);
    EXPECT_EQ(CursorRow(), c.ShownRow) << c.Row << ", " << c.Column;
    EXPECT_EQ(CursorColumn(), c.ShownColumn) << c.Row << ", " << c.Column;
    WriteText("#");
    // Writing the last cell of row 25 scrolls it up to row 24.
    const int writtenRow = c.ShownRow == 25 && c.ShownColumn == 80 ? 24 : c.ShownRow;
    EXPECT_TRUE(TextAt(writtenRow, c.ShownColumn, "#", 14, 1)) << c.Row << ", " << c.Column;
  }
}

TEST_F(ScreenTest, ColourAttributeBits) {
  using enum Colour;
  struct Case {
    Colour Foreground, Background;
    std::uint8_t Attribute;
  };
  // The foreground fills the low four bits, the background starts at bit 4 and blinking is bit 7.
  // White on blue is 15 + 1 * 16 = 0x1F; blinking red on black is 4 + 0x80 = 0x84.
  const Case cases[] = {
      {White, Blue, 0x1F},
      {Black, LightGrey, 0x70},
      {Yellow, LightGrey, 0x7E},
      {LightCyan, Black, 0x0B},
      {Blinking(Red), Black, 0x84},
      {Blinking(Black), Blue, 0x90},
      {Blinking(White), LightGrey, 0xFF},
      {LightGrey, Black, 0x07},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColourAttribute(c.Foreground, c.Background), c.Attribute)
        << static_cast<int>(c.Foreground) << " on " << static_cast<int>(c.Background);
  }
}

TEST_F(ScreenTest, Foreground20IsBlinkingRed) {
  SetColour(Blinking(Colour::Red), Colour::Black);
  MoveCursor(10, 5);
  WriteText("X");
  const ScreenCell cell = ReadCell(10, 5);
  EXPECT_EQ(cell.Foreground(), 4);
  EXPECT_EQ(cell.Background(), 0);
  EXPECT_TRUE(cell.Blinking());
  // TextAt counts blinking as 16 added to the foreground, so red is 4 + 16 = 20 here, while the
  // cell itself reports 4 and a separate blink flag.
  EXPECT_TRUE(TextAt(10, 5, "X", 20, 0));
  EXPECT_FALSE(ReadCell(10, 6).Blinking());
}

TEST_F(ScreenTest, ClearScreenFillsInCurrentColourAndHomesCursor) {
  // The cursor is first moved away from the corner so that its return to 1, 1 proves something.
  MoveCursor(12, 40);
  SetColour(Colour::LightCyan, Colour::Black);
  ClearScreen();
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_TRUE(ColoursAt(1, 1, 80, 11, 0));
  EXPECT_TRUE(ColoursAt(25, 1, 80, 11, 0));
}

TEST_F(ScreenTest, CursorVisibilityAndReset) {
  EXPECT_FALSE(CursorIsVisible());
  ShowCursor();
  EXPECT_TRUE(CursorIsVisible());
  HideCursor();
  EXPECT_FALSE(CursorIsVisible());
  ShowCursor();
  SetColour(Colour::White, Colour::Blue);
  WriteText("x");
  ResetScreen();
  EXPECT_FALSE(CursorIsVisible());
  EXPECT_TRUE(TextAt(1, 1, " ", 7, 0));
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(CursorColumn(), 1);
}

TEST_F(ScreenTest, BoxCharactersAndScreenLines) {
  SetColour(Colour::LightCyan, Colour::Black);
  MoveCursor(4, 3);
  // Repeat takes a single byte, so the double line is given by its cp437 code; the corners are
  // converted from UTF-8.
  WriteText(Cp437("╒") + Repeat(3, '\xCD') + Cp437("╕"));
  MoveCursor(5, 3);
  WriteText(Cp437("│░░░│"));
  EXPECT_EQ(ScreenText(4, 3, 7), "\xD5\xCD\xCD\xCD\xB8");
  const auto lines = ScreenLines();
  ASSERT_EQ(lines.size(), 25u);
  // Index 3 is row 4. Leading blanks are kept and trailing ones dropped, which is why an untouched
  // row comes out empty, and the cp437 bytes come back as UTF-8.
  EXPECT_EQ(lines[3], "  ╒═══╕");
  EXPECT_EQ(lines[4], "  │░░░│");
  EXPECT_EQ(lines[0], "");
}

TEST_F(ScreenTest, BlanksAndRepeat) {
  EXPECT_EQ(Blanks(3), "   ");
  EXPECT_EQ(Blanks(0), "");
  EXPECT_EQ(Repeat(4, '\xCD'), "\xCD\xCD\xCD\xCD");
  EXPECT_EQ(Repeat(0, 'x'), "");
}

}  // namespace
