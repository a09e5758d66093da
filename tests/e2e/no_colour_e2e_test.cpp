// NO_COLOR in a real terminal that has colours (tmux-256color): set and not
// empty, Stashfix and stashfix-dos send no colour at all and show the PC
// attributes as on a monochrome terminal; set but empty, it asks nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

namespace {

// The SGR sequences of text that set a colour (foreground or background,
// of 8, 16, 256 or direct colours); "39" and "49", the defaults, are none.
std::vector<std::string> ColourEscapesIn(const std::string& text) {
  std::vector<std::string> found;
  for (size_t at = text.find("\x1b["); at != std::string::npos; at = text.find("\x1b[", at + 2)) {
    // The parameters end at the final byte, 0x40 to 0x7E.
    size_t end = at + 2;
    while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E))
      ++end;
    if (end >= text.size() || text[end] != 'm')
      continue;
    const std::string parameters = text.substr(at + 2, end - at - 2);
    std::istringstream in(parameters);
    for (std::string parameter; std::getline(in, parameter, ';');) {
      const int number = parameter.empty() ? 0 : std::stoi(parameter);
      if ((number >= 30 && number <= 38) || (number >= 40 && number <= 48) ||
          (number >= 90 && number <= 97) || (number >= 100 && number <= 107)) {
        found.push_back("ESC[" + parameters + "m");
        break;
      }
    }
  }
  return found;
}

std::string StashfixOnTheSample() {
  return ShellQuoted(STASHFIX_BINARY) + " --drive C=" + ShellQuoted(FixtureImage("sample")) +
         " --sound off --printer /dev/null";
}

// The title bar (0 on 7) and the page (15 on 1): reversed and plain, bright
// as bold, as on a monochrome terminal.
TEST(NoColour, StashfixShowsTheMonochromeLooksAndNoColour) {
  for (const std::string value : {"1", "yes"}) {
    TmuxSession pane(StashfixOnTheSample(), {"NO_COLOR=" + value});
    ASSERT_TRUE(pane.WaitForText("More... Press <Any Key>")) << pane.Dump();
    const std::string escaped = pane.EscapedText();
    const std::vector<std::string> colours = ColourEscapesIn(escaped);
    EXPECT_TRUE(colours.empty()) << "NO_COLOR=" << value << ": " << colours.size()
                                 << " colour escapes, the first " << colours.front();
    const auto cells = pane.Cells();
    ASSERT_GE(cells.size(), 25u) << pane.Dump();
    EXPECT_TRUE(cells[0][0].Reverse) << "the title bar, light grey, is reversed";
    EXPECT_FALSE(cells[6][0].Reverse) << "the page, blue, is not";
    EXPECT_GE(cells[6][0].Foreground, 8) << "bright white is bold";
    pane.SendKeys({"Escape", "Escape", "q"});
    EXPECT_EQ(pane.WaitForExit(), 0) << pane.Dump();
  }
}

// An empty NO_COLOR is as none: the colours are there.
TEST(NoColour, EmptyNoColourKeepsTheColours) {
  TmuxSession pane(StashfixOnTheSample(), {"NO_COLOR="});
  ASSERT_TRUE(pane.WaitForText("More... Press <Any Key>")) << pane.Dump();
  EXPECT_FALSE(ColourEscapesIn(pane.EscapedText()).empty()) << pane.Dump();
  const auto cells = pane.Cells();
  ASSERT_GE(cells.size(), 25u) << pane.Dump();
  EXPECT_EQ(cells[6][0].Background, 1) << "blue";
  pane.SendKeys({"Escape", "Escape", "q"});
  EXPECT_EQ(pane.WaitForExit(), 0) << pane.Dump();
}

// stashfix-dos writes in the colour handed over (bright white on blue); with
// NO_COLOR as bold text on the terminal's own background.
TEST(NoColour, StashfixDosShowsTheHandedColourAsBold) {
  const std::string command = ShellQuoted(STASHFIX_DOS_BINARY) +
                              " --drive C=" + ShellQuoted(CopiedFixture("fat_16")) + " /C VER";
  for (const std::string value : {"1", ""}) {
    TmuxSession pane(command, {"STASHFIX_CONSOLE_COLOUR=1F", "NO_COLOR=" + value});
    ASSERT_EQ(pane.WaitForExit(), 0) << pane.Dump();
    const std::string escaped = pane.EscapedText();
    const std::vector<std::string> colours = ColourEscapesIn(escaped);
    int row = 0;
    const std::vector<std::string> lines = pane.Lines();
    for (size_t i = 0; i < lines.size() && row == 0; ++i) {
      if (lines[i].rfind("Stashfix DOS Version", 0) == 0)
        row = static_cast<int>(i) + 1;
    }
    ASSERT_GT(row, 0) << pane.Dump();
    const auto cells = pane.Cells();
    const PaneCell cell = cells[static_cast<size_t>(row - 1)][1];
    if (value.empty()) {
      EXPECT_FALSE(colours.empty()) << pane.Dump();
      EXPECT_EQ(cell.Background, 1) << "blue";
    } else {
      EXPECT_TRUE(colours.empty())
          << colours.size() << " colour escapes, the first " << colours.front();
      EXPECT_GE(cell.Foreground, 8) << "bright white as bold";
      EXPECT_EQ(cell.Background, 0) << "the terminal's own background";
    }
  }
}

}  // namespace
