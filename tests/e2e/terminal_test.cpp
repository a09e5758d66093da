// The terminal session as a user sees it: the screen probe (and the program)
// in a real tmux pane, read back cell by cell with colours.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

namespace {

// The probe in a pane; its keys go to KeyFile, one key's DOS codes a line.
struct Probe {
  std::string Folder = ScratchFolder();
  std::string KeyFile = Folder + "/keys.txt";
  std::string SttyFile = Folder + "/stty.txt";
  TmuxSession Pane;
  explicit Probe(const std::string& mode = "", int columns = 80, int rows = 25,
                 const std::vector<std::string>& environment = {})
      : Pane("bash -c '\"$0\" \"$1\" $2; status=$?; stty -a > \"$3\"; exit $status' " +
                 std::string(STASHFIX_SCREEN_PROBE) + " " + KeyFile + " '" + mode + "' " + SttyFile,
             environment, columns, rows) {}

  // Waits until the key file holds `count` lines; returns them.
  std::vector<std::string> KeysRead(size_t count) {
    std::vector<std::string> lines;
    for (int attempt = 0; attempt < 100; ++attempt) {
      lines.clear();
      std::istringstream in(FileBytes(KeyFile));
      for (std::string line; std::getline(in, line);)
        lines.push_back(line);
      if (lines.size() >= count)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return lines;
  }
};

std::string Glyphs(const std::vector<PaneCell>& row, int firstColumn, int count) {
  std::string text;
  for (int i = 0; i < count && firstColumn - 1 + i < static_cast<int>(row.size()); ++i) {
    text += row[static_cast<size_t>(firstColumn - 1 + i)].Glyph;
  }
  return text;
}

::testing::AssertionResult PaneColoursAre(const std::vector<std::vector<PaneCell>>& cells, int row,
                                          int firstColumn, int lastColumn, int foreground,
                                          int background, bool blinking = false) {
  if (static_cast<int>(cells.size()) < row) {
    return ::testing::AssertionFailure() << "the pane has only " << cells.size() << " rows";
  }
  const auto& line = cells[static_cast<size_t>(row - 1)];
  for (int column = firstColumn; column <= lastColumn; ++column) {
    if (static_cast<int>(line.size()) < column) {
      return ::testing::AssertionFailure()
             << "row " << row << " has only " << line.size() << " cells";
    }
    const PaneCell& cell = line[static_cast<size_t>(column - 1)];
    if (cell.Foreground != foreground || cell.Background != background ||
        cell.Blinking != blinking) {
      return ::testing::AssertionFailure()
             << "row " << row << ", column " << column << " '" << cell.Glyph << "': expected "
             << foreground << " on " << background << (blinking ? " blinking" : "") << ", found "
             << cell.Foreground << " on " << cell.Background << (cell.Blinking ? " blinking" : "");
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(TerminalScreen, TitleScreenColours) {
  Probe probe;
  ASSERT_TRUE(probe.Pane.WaitForText("Probe ready")) << probe.Pane.Dump();
  const auto cells = probe.Pane.Cells();
  ASSERT_GE(cells.size(), 25u);
  EXPECT_EQ(Glyphs(cells[0], 1, 20), " Marlowtek Stashfix ");
  EXPECT_TRUE(PaneColoursAre(cells, 1, 1, 11, 0, 7));
  EXPECT_TRUE(PaneColoursAre(cells, 1, 12, 20, 14, 7));
  EXPECT_TRUE(PaneColoursAre(cells, 1, 21, 80, 0, 7));
  EXPECT_TRUE(PaneColoursAre(cells, 2, 1, 80, 15, 1));
  EXPECT_TRUE(PaneColoursAre(cells, 3, 1, 11, 11, 1));
  EXPECT_TRUE(PaneColoursAre(cells, 25, 1, 80, 15, 1));
  EXPECT_EQ(probe.Pane.PaneFormat("#{cursor_flag}"), "0");
}

TEST(TerminalScreen, BoxCharactersShadeAndBlinkingRed) {
  Probe probe;
  ASSERT_TRUE(probe.Pane.WaitForText("BLINK")) << probe.Pane.Dump();
  const auto cells = probe.Pane.Cells();
  ASSERT_GE(cells.size(), 9u);
  EXPECT_EQ(Glyphs(cells[4], 10, 8), "╒══════╕");
  EXPECT_EQ(Glyphs(cells[5], 10, 8), "│░░░░░░│");
  EXPECT_EQ(Glyphs(cells[6], 10, 8), "╘══════╛");
  EXPECT_TRUE(PaneColoursAre(cells, 5, 10, 17, 11, 0));
  EXPECT_TRUE(PaneColoursAre(cells, 6, 10, 17, 11, 0));
  EXPECT_EQ(Glyphs(cells[8], 10, 5), "BLINK");
  EXPECT_TRUE(PaneColoursAre(cells, 9, 10, 14, 4, 0, true));
  EXPECT_TRUE(PaneColoursAre(cells, 9, 15, 20, 15, 1));
}

TEST(TerminalKeys, KeysArriveAsDosCodes) {
  struct Case {
    std::string TmuxKey;
    std::string DosCodes;
  };
  const Case cases[] = {
      {"Up", "0 72"},
      {"Down", "0 80"},
      {"Left", "0 75"},
      {"Right", "0 77"},
      {"Home", "0 71"},
      {"End", "0 79"},
      {"PPage", "0 73"},
      {"NPage", "0 81"},
      {"IC", "0 82"},
      {"DC", "0 83"},
      {"F1", "0 59"},
      {"F10", "0 68"},
      {"F11", "0 133"},
      {"F12", "0 134"},
      {"Escape", "27"},
      {"Enter", "13"},
      {"a", "97"},
      {"Q", "81"},
      // The numeric keypad as the PC's with Num Lock on: its Enter is Enter,
      // its digits and signs are characters, never an Esc and a letter.
      {"KPEnter", "13"},
      {"KP1", "49"},
      {"KP5", "53"},
      {"KP0", "48"},
      {"KP-", "45"},
      {"KP+", "43"},
      {"KP*", "42"},
      {"KP/", "47"},
      {"KP.", "46"},
  };
  Probe probe;
  ASSERT_TRUE(probe.Pane.WaitForText("Probe ready")) << probe.Pane.Dump();
  for (const Case& c : cases) {
    probe.Pane.SendKeys({c.TmuxKey});
    // One at a time, so that a lone Esc is not taken as the start of a sequence.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
  }
  const auto keys = probe.KeysRead(std::size(cases));
  ASSERT_EQ(keys.size(), std::size(cases));
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i], cases[i].DosCodes) << "tmux key " << cases[i].TmuxKey;
  }
}

TEST(TerminalSession, TooSmallTerminalEndsWithStatus2AndAMessage) {
  for (const auto& [columns, rows] : {std::pair{79, 25}, std::pair{80, 24}}) {
    Probe probe("", columns, rows);
    EXPECT_EQ(probe.Pane.WaitForExit(), 2) << columns << " x " << rows << "\n" << probe.Pane.Dump();
    EXPECT_TRUE(probe.Pane.WaitForText("needs at least 80 x 25", 2)) << probe.Pane.Dump();
    EXPECT_TRUE(probe.KeysRead(0).empty());
  }
}

TEST(TerminalSession, ProgramInTooSmallTerminalEndsWithStatus2) {
  TmuxSession pane(
      std::string(STASHFIX_BINARY) + " --sound off --drive C=" + FixtureImage("fat_16"), {}, 60,
      20);
  EXPECT_EQ(pane.WaitForExit(), 2) << pane.Dump();
  EXPECT_TRUE(pane.WaitForText("stashfix: the terminal is 60 x 20", 2)) << pane.Dump();
}

// An interrupt key typed at the probe's key loop: status 130, the terminal's
// modes, cursor and normal screen back, the last screen still visible.
void CheckInterruptKeyRestoresTheTerminal(const std::string& key) {
  Probe probe;
  ASSERT_TRUE(probe.Pane.WaitForText("Probe ready")) << probe.Pane.Dump();
  probe.Pane.SendKeys({key});
  EXPECT_EQ(probe.Pane.WaitForExit(), 130) << probe.Pane.Dump();
  // stty -a names a mode that is on plainly and one that is off with a "-".
  std::string stty = " " + FileBytes(probe.SttyFile) + " ";
  for (char& c : stty) {
    if (c == '\n')
      c = ' ';
  }
  for (const std::string mode : {"icanon", "echo", "isig", "icrnl", "ixon"}) {
    EXPECT_NE(stty.find(" " + mode + " "), std::string::npos) << mode << " not back:\n" << stty;
  }
  EXPECT_EQ(probe.Pane.PaneFormat("#{cursor_flag}"), "1");
  EXPECT_EQ(probe.Pane.PaneFormat("#{alternate_on}"), "0");
  // The screen as it was when the interrupt came stays visible.
  EXPECT_TRUE(probe.Pane.WaitForText("Probe ready", 2)) << probe.Pane.Dump();
}

TEST(TerminalSession, InterruptKeysEndWithStatus130AndRestoreTheTerminal) {
  for (const std::string key : {"C-c", "C-\\"}) {
    SCOPED_TRACE(key);
    CheckInterruptKeyRestoresTheTerminal(key);
  }
}

TEST(TerminalSession, LastScreenStaysVisibleAfterTheEnd) {
  struct Case {
    std::string Mode;
    int ExitStatus;
    std::string LastText;  // on the last screen
  };
  const Case cases[] = {
      {"", 0, " Marlowtek Stashfix"},
      {"--error", 1, "BLINK"},
  };
  for (const Case& c : cases) {
    Probe probe(c.Mode);
    ASSERT_TRUE(probe.Pane.WaitForText("Probe ready")) << probe.Pane.Dump();
    probe.Pane.SendKeys({"q"});
    EXPECT_EQ(probe.Pane.WaitForExit(), c.ExitStatus) << c.Mode << "\n" << probe.Pane.Dump();
    const auto lines = probe.Pane.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind(" Marlowtek Stashfix", 0), 0u) << probe.Pane.Dump();
    EXPECT_TRUE(probe.Pane.WaitForText(c.LastText, 2)) << c.Mode << "\n" << probe.Pane.Dump();
    EXPECT_EQ(probe.Pane.PaneFormat("#{alternate_on}"), "0");
    EXPECT_EQ(probe.Pane.PaneFormat("#{cursor_flag}"), "1");
    const auto cells = probe.Pane.Cells();
    EXPECT_TRUE(PaneColoursAre(cells, 1, 1, 11, 0, 7)) << c.Mode;
  }
}

TEST(TerminalSession, ErrorMessageComesBelowTheLastScreen) {
  Probe probe("--error");
  ASSERT_TRUE(probe.Pane.WaitForText("Probe ready")) << probe.Pane.Dump();
  probe.Pane.SendKeys({"x"});
  EXPECT_EQ(probe.Pane.WaitForExit(), 1);
  const auto lines = probe.Pane.Lines();
  size_t messageRow = 0, blinkRow = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("screen_probe: probe ended by an error") != std::string::npos)
      messageRow = i;
    if (lines[i].find("BLINK") != std::string::npos)
      blinkRow = i;
  }
  EXPECT_GT(blinkRow, 0u) << probe.Pane.Dump();
  EXPECT_GT(messageRow, blinkRow) << probe.Pane.Dump();
}

// Terminals that lack something still show the whole screen, or are refused.

// A VT100's terminfo strings carry padding ($<5>): sent through tputs it is
// a delay, so the last screen stands as it was, with its box, and no "$<".
TEST(TerminalKinds, Vt100KeepsTheLastScreenReadable) {
  Probe probe("--error", 80, 25, {"TERM=vt100"});
  ASSERT_TRUE(probe.Pane.WaitForText("Probe ready")) << probe.Pane.Dump();
  probe.Pane.SendKeys({"x"});
  EXPECT_EQ(probe.Pane.WaitForExit(), 1) << probe.Pane.Dump();
  const auto lines = probe.Pane.Lines();
  ASSERT_GE(lines.size(), 9u) << probe.Pane.Dump();
  EXPECT_EQ(lines[0].rfind(" Marlowtek Stashfix", 0), 0u) << probe.Pane.Dump();
  EXPECT_EQ(lines[2].rfind("Probe ready", 0), 0u) << probe.Pane.Dump();
  EXPECT_EQ(lines[4].substr(9), "╒══════╕") << probe.Pane.Dump();
  EXPECT_EQ(lines[8].substr(9), "BLINK") << probe.Pane.Dump();
  for (const auto& line : lines)
    EXPECT_EQ(line.find("$<"), std::string::npos) << "padding shown as text\n" << probe.Pane.Dump();
  // A VT100 has no colours: the title bar's light background is reversed.
  const auto cells = probe.Pane.Cells();
  ASSERT_GE(cells.size(), 3u);
  EXPECT_TRUE(cells[0][1].Reverse) << probe.Pane.Dump();
  EXPECT_FALSE(cells[2][1].Reverse);
}

TEST(TerminalKinds, TerminalWithoutCursorAddressingIsRefused) {
  TmuxSession pane(
      std::string(STASHFIX_BINARY) + " --sound off --drive C=" + FixtureImage("fat_16"),
      {"TERM=dumb"});
  EXPECT_EQ(pane.WaitForExit(), 2) << pane.Dump();
  EXPECT_TRUE(pane.WaitForText("stashfix: the terminal type dumb cannot move the cursor", 2))
      << pane.Dump();
}

// In a locale that cannot encode the box and shade characters they come from
// the terminal's line-drawing set: every frame still shows.
TEST(TerminalKinds, AsciiLocaleDrawsFramesFromTheLineDrawingSet) {
  Probe probe("", 80, 25, {"LC_ALL=C"});
  ASSERT_TRUE(probe.Pane.WaitForText("BLINK")) << probe.Pane.Dump();
  const auto cells = probe.Pane.Cells();
  ASSERT_GE(cells.size(), 7u);
  const std::string expected[] = {"lqqqqqqk", "xaaaaaax", "mqqqqqqj"};
  for (int row = 5; row <= 7; ++row) {
    EXPECT_EQ(Glyphs(cells[static_cast<size_t>(row - 1)], 10, 8), expected[row - 5]) << row;
    for (int column = 10; column <= 17; ++column) {
      EXPECT_TRUE(cells[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)].LineDrawing)
          << "row " << row << ", column " << column;
    }
  }
  EXPECT_TRUE(PaneColoursAre(cells, 5, 10, 17, 11, 0));
  EXPECT_FALSE(cells[2][0].LineDrawing) << "text stays text";
  EXPECT_EQ(Glyphs(cells[0], 1, 20), " Marlowtek Stashfix ");
}

// LINES and COLUMNS in the environment do not cut the screen: its size
// comes from the terminal.
TEST(TerminalKinds, SizeInTheEnvironmentKeepsTheWholeScreen) {
  Probe probe("", 80, 25, {"LINES=10", "COLUMNS=40"});
  ASSERT_TRUE(probe.Pane.WaitForText("Probe ready")) << probe.Pane.Dump();
  const auto cells = probe.Pane.Cells();
  ASSERT_GE(cells.size(), 25u) << probe.Pane.Dump();
  EXPECT_EQ(Glyphs(cells[0], 1, 20), " Marlowtek Stashfix ");
  EXPECT_TRUE(PaneColoursAre(cells, 1, 21, 80, 0, 7));
  EXPECT_TRUE(PaneColoursAre(cells, 25, 1, 80, 15, 1));
  EXPECT_EQ(Glyphs(cells[4], 10, 8), "╒══════╕");
}

// A monochrome terminal shows the PC attributes as a monochrome adapter
// would, and keeps the cursor out of the way (xterm-mono cannot hide it).
TEST(TerminalKinds, MonochromeTerminalReversesLightBackgrounds) {
  Probe probe("", 80, 25, {"TERM=xterm-mono"});
  ASSERT_TRUE(probe.Pane.WaitForText("Probe ready")) << probe.Pane.Dump();
  const auto cells = probe.Pane.Cells();
  ASSERT_GE(cells.size(), 25u) << probe.Pane.Dump();
  // The title bar: 0 on 7 and 14 on 7, reversed; the bright one bold.
  for (int column = 1; column <= 80; ++column)
    EXPECT_TRUE(cells[0][static_cast<size_t>(column - 1)].Reverse) << "column " << column;
  EXPECT_GE(cells[0][12].Foreground, 8) << "Stashfix in bold";
  EXPECT_LT(cells[0][2].Foreground, 8) << "Marlowtek not bold";
  // Text on blue stays light on dark; bright white and light cyan are bold.
  EXPECT_FALSE(cells[2][0].Reverse);
  EXPECT_GE(cells[2][0].Foreground, 8);
  EXPECT_EQ(Glyphs(cells[8], 10, 5), "BLINK");  // xterm-mono has no blink: shown plain
  EXPECT_FALSE(cells[8][9].Reverse);
  EXPECT_EQ(probe.Pane.PaneFormat("#{cursor_x},#{cursor_y}"), "79,24");
}

}  // namespace
