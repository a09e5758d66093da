// stashfix-dos in a real terminal: its prompt, what it writes in the colours
// handed over, lines read with the terminal's echo, Ctrl+C and the end of
// input; and Stashfix starting it as its command interpreter, with
// Stashfix's drives, its colours, and SIGTERM passed on.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

namespace {

// The row (1-25) whose text starts with text, or 0.
int RowStartingWith(TmuxSession& pane, const std::string& text) {
  const std::vector<std::string> lines = pane.Lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(text, 0) == 0)
      return static_cast<int>(i) + 1;
  }
  return 0;
}

// How many rows are exactly text.
int RowsEqualTo(TmuxSession& pane, const std::string& text) {
  int count = 0;
  for (const std::string& line : pane.Lines())
    count += line == text ? 1 : 0;
  return count;
}

// Every cell of row from its first column through its text's length has
// these colours.
::testing::AssertionResult RowInColours(TmuxSession& pane, int row, std::size_t length,
                                        int foreground, int background) {
  const auto cells = pane.Cells();
  if (row < 1 || static_cast<std::size_t>(row) > cells.size())
    return ::testing::AssertionFailure() << "no row " << row;
  const auto& cellsOfRow = cells[static_cast<std::size_t>(row - 1)];
  if (cellsOfRow.size() < length)
    return ::testing::AssertionFailure() << "row " << row << " has " << cellsOfRow.size();
  for (std::size_t column = 0; column < length; ++column) {
    const PaneCell& cell = cellsOfRow[column];
    if (cell.Foreground != foreground || cell.Background != background) {
      return ::testing::AssertionFailure()
             << "row " << row << " column " << column + 1 << " ('" << cell.Glyph << "') is "
             << cell.Foreground << " on " << cell.Background;
    }
  }
  return ::testing::AssertionSuccess();
}

std::string DosCommand(const std::string& image) {
  return ShellQuoted(STASHFIX_DOS_BINARY) + " --drive C=" + ShellQuoted(image);
}

TEST(DosTerminal, PromptCommandsAndColoursHandedOver) {
  TmuxSession pane(DosCommand(CopiedFixture("fat_16")), {"STASHFIX_CONSOLE_COLOUR=1F"});
  ASSERT_TRUE(WaitUntil([&] { return pane.Line(2) == "C:\\>"; })) << pane.Dump();
  EXPECT_TRUE(RowInColours(pane, 2, 4, 15, 1));
  pane.SendKeys({"dir util\\*.txt", "Enter"});
  ASSERT_TRUE(pane.WaitForText("bytes free")) << pane.Dump();
  // The line typed is the terminal's echo, in the console's colours too.
  EXPECT_EQ(pane.Line(2), "C:\\>dir util\\*.txt");
  EXPECT_TRUE(RowInColours(pane, 2, 18, 15, 1));
  const int directory = RowStartingWith(pane, " Directory of C:\\UTIL");
  ASSERT_GT(directory, 0) << pane.Dump();
  EXPECT_TRUE(RowInColours(pane, directory, 21, 15, 1));
  EXPECT_EQ(pane.Line(directory + 2).substr(0, 22), "C        TXT        23") << pane.Dump();
  EXPECT_EQ(pane.Line(directory + 5), "        3 file(s)         69 bytes") << pane.Dump();

  pane.SendKeys({"CD UTIL\\NORMAL", "Enter"});
  ASSERT_TRUE(pane.WaitForText("C:\\UTIL\\NORMAL>")) << pane.Dump();
  pane.SendKeys({"cd", "Enter"});
  ASSERT_TRUE(WaitUntil([&] { return RowsEqualTo(pane, "C:\\UTIL\\NORMAL") == 1; })) << pane.Dump();
  pane.SendKeys({"EXIT", "Enter"});
  EXPECT_EQ(pane.WaitForExit(), 0) << pane.Dump();
}

TEST(DosTerminal, CtrlCDropsTheLineAndCtrlDEnds) {
  TmuxSession pane(DosCommand(CopiedFixture("fat_16")), {"STASHFIX_CONSOLE_COLOUR=1F"});
  ASSERT_TRUE(WaitUntil([&] { return pane.Line(2) == "C:\\>"; })) << pane.Dump();
  pane.SendKeys({"dir nothing"});
  ASSERT_TRUE(pane.WaitForText("C:\\>dir nothing")) << pane.Dump();
  pane.SendKeys({"C-c"});
  // One "^C" (the terminal's echo of the key, not a second one of ours),
  // the line dropped, a new prompt.
  ASSERT_TRUE(WaitUntil([&] { return pane.Line(4) == "C:\\>"; })) << pane.Dump();
  EXPECT_EQ(pane.Line(2), "C:\\>dir nothing^C") << pane.Dump();
  EXPECT_FALSE(pane.HasExited());
  pane.SendKeys({"ver", "Enter"});
  ASSERT_TRUE(pane.WaitForText("Stashfix DOS Version")) << pane.Dump();
  ASSERT_TRUE(WaitUntil([&] { return RowsEqualTo(pane, "C:\\>") == 1; })) << pane.Dump();
  EXPECT_FALSE(pane.WaitForText("File not found", 0.2)) << "the dropped line ran";
  // The end of input at the prompt ends the program, with the cursor on a
  // line of its own.
  pane.SendKeys({"C-d"});
  EXPECT_EQ(pane.WaitForExit(), 0) << pane.Dump();
  EXPECT_EQ(pane.PaneFormat("#{cursor_x}"), "0") << pane.Dump();
}

// The pid of the one child of process pid, or 0.
int ChildOf(int pid) {
  const std::string id = std::to_string(pid);
  return std::atoi(FileBytes("/proc/" + id + "/task/" + id + "/children").c_str());
}

// SIGTERM at the prompt ends stashfix-dos; what is written after it on the
// terminal is in the terminal's own colours again.
TEST(DosTerminal, AStopGivesTheTerminalItsColoursBack) {
  const std::string after = "printf 'after\\n'";
  TmuxSession pane("sh -c " + ShellQuoted(DosCommand(CopiedFixture("fat_16")) + "; " + after),
                   {"STASHFIX_CONSOLE_COLOUR=1F"});
  ASSERT_TRUE(WaitUntil([&] { return pane.Line(2) == "C:\\>"; })) << pane.Dump();
  const int shell = ChildOf(std::atoi(pane.PaneFormat("#{pane_pid}").c_str()));
  const int dos = ChildOf(shell);
  ASSERT_GT(dos, 0) << pane.Dump();
  ASSERT_EQ(kill(dos, SIGTERM), 0);
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Dump();
  // Nothing more is written after a stop: the shell goes on after the prompt.
  ASSERT_EQ(pane.Line(2), "C:\\>after") << pane.Dump();
  const auto cells = pane.Cells();
  for (std::size_t column = 0; column < 9; ++column) {
    const bool prompt = column < 4;
    EXPECT_EQ(cells[1][column].Foreground, prompt ? 15 : 7) << "column " << column + 1;
    EXPECT_EQ(cells[1][column].Background, prompt ? 1 : 0) << "column " << column + 1;
  }
}

// A command interpreter for Stashfix's automated backup that notes its
// environment and then runs stashfix-dos (with /C and dosLine, or at its
// prompt), and reads a line before it ends so that the screen can be read.
std::string WriteDosInterpreter(const std::string& folder, const std::string& dosLine) {
  const std::string script = folder + "/dos-shell";
  std::ofstream out(script);
  out << "#!/bin/sh\n"
      << "printf '%s\\n' \"$STASHFIX_DRIVES\" \"$STASHFIX_CONSOLE_COLOUR\" >"
      << ShellQuoted(folder + "/environment") << "\n";
  if (dosLine.empty()) {
    out << "exec " << ShellQuoted(STASHFIX_DOS_BINARY) << "\n";
  } else {
    out << ShellQuoted(STASHFIX_DOS_BINARY) << " /C " << ShellQuoted(dosLine) << "\n"
        << "read reply\n";
  }
  out.close();
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

// From Stashfix's start through its listing to the first diskette prompt
// of a whole-drive backup to A: (option 4), and Enter there.
::testing::AssertionResult StartWholeDriveBackup(TmuxSession& pane) {
  if (::testing::AssertionResult window = OpenOptionsWindow(pane); !window)
    return window;
  pane.SendKeys({"4", "a"});
  if (!pane.WaitForText("to Proceed.."))
    return ::testing::AssertionFailure() << "no diskette prompt\n" << pane.Dump();
  pane.SendKeys({"Enter"});
  return ::testing::AssertionSuccess();
}

std::string StashfixCommand(const std::string& image, const std::string& box) {
  return ShellQuoted(STASHFIX_BINARY) + " --sound off --drive C=" + ShellQuoted(image) +
         " --diskettes A=" + ShellQuoted(box);
}

// stashfix-dos /C "DIR C:\ /W" started by Stashfix lists Stashfix's drive C:,
// from row 3 of the screen handed over, bright white on blue.
TEST(DosTerminal, StartedByStashfixItSeesStashfixsDrives) {
  const std::string folder = ScratchFolder();
  const std::string image = CopiedFixture("sample");
  const std::string box = folder + "/box";
  const std::string interpreter = WriteDosInterpreter(folder, "DIR C:\\ /W");
  TmuxSession pane(StashfixCommand(image, box), {"COMSPEC=" + interpreter});
  ASSERT_TRUE(StartWholeDriveBackup(pane));
  ASSERT_TRUE(pane.WaitForText("bytes free")) << pane.Dump();
  EXPECT_EQ(pane.Line(1).substr(0, 8), " * C:\\ *") << pane.Dump();
  EXPECT_EQ(pane.Line(3), "") << pane.Dump();
  EXPECT_EQ(pane.Line(4), " Volume in drive C is SAMPLE") << pane.Dump();
  EXPECT_EQ(pane.Line(6), " Directory of C:\\") << pane.Dump();
  EXPECT_TRUE(RowInColours(pane, 4, 28, 15, 1));
  EXPECT_TRUE(RowInColours(pane, 6, 17, 15, 1));
  EXPECT_TRUE(pane.WaitForText("[UTIL]", 1)) << pane.Dump();
  EXPECT_TRUE(pane.WaitForText("       19 file(s)       2700 bytes", 1)) << pane.Dump();

  std::ifstream environment(folder + "/environment");
  std::string table;
  std::string colour;
  std::getline(environment, table);
  std::getline(environment, colour);
  EXPECT_EQ(table, "A=diskettes,0," + box + ",\\ C=volume,0," + image + ",\\ current=C");
  EXPECT_EQ(colour, "1F");
  pane.SendKeys({"Enter"});
  EXPECT_EQ(pane.WaitForExit(), 0) << pane.Dump();
}

// SIGTERM sent to Stashfix while stashfix-dos waits at its prompt is passed
// on: stashfix-dos ends, then Stashfix, with 130 and the terminal restored.
TEST(DosTerminal, SigtermToStashfixReachesTheInterpreter) {
  const std::string folder = ScratchFolder();
  const std::string image = CopiedFixture("sample");
  const std::string interpreter = WriteDosInterpreter(folder, "");
  TmuxSession pane(StashfixCommand(image, folder + "/box"), {"COMSPEC=" + interpreter});
  ASSERT_TRUE(StartWholeDriveBackup(pane));
  ASSERT_TRUE(pane.WaitForText("C:\\>")) << pane.Dump();
  // The pane's shell runs Stashfix (env execs it): its one child.
  const std::string shell = pane.PaneFormat("#{pane_pid}");
  const std::string children = FileBytes("/proc/" + shell + "/task/" + shell + "/children");
  const int stashfix = std::atoi(children.c_str());
  ASSERT_GT(stashfix, 0) << "children of " << shell << ": '" << children << "'";
  const std::string grandchildren = FileBytes("/proc/" + std::to_string(stashfix) + "/task/" +
                                              std::to_string(stashfix) + "/children");
  const int dos = std::atoi(grandchildren.c_str());
  ASSERT_GT(dos, 0) << "stashfix-dos does not run under Stashfix";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(stashfix, SIGTERM), 0);
  EXPECT_EQ(pane.WaitForExit(), 130) << pane.Dump();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_FALSE(ProcessIsRunning(dos));
  EXPECT_EQ(pane.PaneFormat("#{alternate_on}"), "0");
  EXPECT_EQ(pane.PaneFormat("#{cursor_flag}"), "1");
}

}  // namespace
