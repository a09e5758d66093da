// The title screen that every screen of the program starts from.
#include "run/title_screen.h"

#include <gtest/gtest.h>

#include "platform/pc/screen.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

TEST(TitleScreen, CellByCell) {
  DrawTitleScreen();
  EXPECT_TRUE(TextAt(1, 1, " Marlowtek ", 0, 7));
  EXPECT_TRUE(TextAt(1, 12, "Stashfix ", 14, 7));
  EXPECT_TRUE(TextAt(1, 21, Blanks(60), 0, 7));
  for (int row = 2; row <= ScreenRows; ++row) {
    EXPECT_TRUE(TextAt(row, 1, Blanks(ScreenColumns), 15, 1)) << "row " << row;
  }
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(CursorColumn(), 1);
  // The next text lands at row 3, column 1 in the page colour.
  WriteText("next");
  EXPECT_TRUE(TextAt(3, 1, "next", 15, 1));
}

}  // namespace
