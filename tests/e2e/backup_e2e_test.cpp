// Automated backup in the real program in a terminal: the command lines that
// reach the command interpreter, and the screen it is handed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tests/support/recording_interpreter.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

namespace {

using Starts = std::vector<std::vector<std::string>>;

std::string StashfixCommand(const std::string& image) {
  return ShellQuoted(STASHFIX_BINARY) + " --drive C=" + ShellQuoted(image) + " --sound off";
}

// At each diskette prompt, Enter for the job named `run`, Esc for the others,
// until the program ends. The jobs' paths in the order shown.
std::vector<std::string> AnswerDiskettePrompts(TmuxSession& pane, const std::string& run) {
  std::vector<std::string> shown;
  for (int job = 0; job < 40; ++job) {
    std::string name;
    const bool prompted = WaitUntil([&] {
      if (pane.HasExited())
        return true;
      if (pane.Line(15).find("to Proceed..") == std::string::npos)
        return false;
      name = TrimmedText(pane.Line(11));
      return !name.empty() && (shown.empty() || name != shown.back());
    });
    if (!prompted || pane.HasExited())
      break;
    shown.push_back(name);
    pane.SendKeys({name == run ? "Enter" : "Escape"});
  }
  return shown;
}

// Enter at each of count diskette prompts, each time once the interpreter
// has recorded the job before.
::testing::AssertionResult RunEveryJob(TmuxSession& pane, const RecordingInterpreter& standIn,
                                       int count) {
  for (int job = 1; job <= count; ++job) {
    if (!WaitUntil([&] {
          return pane.Line(15).find("to Proceed..") != std::string::npos &&
                 static_cast<int>(standIn.Starts().size()) == job - 1;
        })) {
      return ::testing::AssertionFailure() << "no prompt for job " << job << "\n" << pane.Dump();
    }
    pane.SendKeys({"Enter"});
    if (!WaitUntil([&] { return static_cast<int>(standIn.Starts().size()) == job; })) {
      return ::testing::AssertionFailure() << "job " << job << " not run\n" << pane.Dump();
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(BackupEndToEnd, EachOptionsCommandLine) {
  struct Case {
    std::vector<std::string> Keys;  // option and target in the options window
    std::string Run;                // the job given Enter
    Starts Expected;
  };
  const std::vector<Case> cases = {
      {{"2", "a"}, "C:\\UTIL\\NEW", {{"/C", "BACKUP C:\\UTIL\\NEW\\*.* A: /M /A /F"}}},
      {{"3", "b"}, "C:\\UTIL\\NEW", {{"/C", "BACKUP C:\\UTIL\\NEW\\*.* B: /F"}}},
      {{"4", "Enter"}, "C:\\", {{"/C", "BACKUP C:\\*.* A: /S /M /A /F"}}},
      {{"5", "b"}, "C:\\", {{"/C", "BACKUP C:\\*.* B: /S /F"}}},
  };
  for (const auto& c : cases) {
    const RecordingInterpreter standIn("stand-in ran");
    TmuxSession pane(StashfixCommand(FixtureImage("sample")), {"COMSPEC=" + standIn.Script()});
    ASSERT_TRUE(OpenOptionsWindow(pane)) << "option " << c.Keys[0];
    for (const auto& key : c.Keys)
      pane.SendKeys({key});
    const auto shown = AnswerDiskettePrompts(pane, c.Run);
    EXPECT_EQ(pane.WaitForExit(), 0) << "option " << c.Keys[0] << "\n" << pane.Dump();
    EXPECT_EQ(shown.size(), c.Run == "C:\\" ? 1u : 19u) << "option " << c.Keys[0];
    EXPECT_EQ(standIn.Starts(), c.Expected) << "option " << c.Keys[0];
  }
}

TEST(BackupEndToEnd, SelectedInListOrder) {
  const RecordingInterpreter standIn("stand-in ran");
  TmuxSession pane(StashfixCommand(FixtureImage("backup_shell_chars")),
                   {"COMSPEC=" + standIn.Script()});
  ASSERT_TRUE(OpenOptionsWindow(pane));
  pane.SendKeys({"1", "Enter"});
  ASSERT_TRUE(pane.WaitForText("Select Backup Type")) << pane.Dump();
  pane.SendKeys({"1", "3", "2"});
  ASSERT_TRUE(RunEveryJob(pane, standIn, 2));
  EXPECT_EQ(pane.WaitForExit(), 0) << pane.Dump();
  EXPECT_EQ(standIn.Starts(), (Starts{{"/C", "BACKUP C:\\(A)'B^C\\*.* A: /F"},
                                      {"/C", "BACKUP C:\\R&D\\*.* A: /M /A /F"}}));
}

TEST(BackupEndToEnd, ShellCharactersKept) {
  const RecordingInterpreter standIn("stand-in ran");
  TmuxSession pane(StashfixCommand(FixtureImage("backup_shell_chars")),
                   {"COMSPEC=" + standIn.Script()});
  ASSERT_TRUE(OpenOptionsWindow(pane));
  pane.SendKeys({"3", "b"});
  ASSERT_TRUE(RunEveryJob(pane, standIn, 3));
  EXPECT_EQ(pane.WaitForExit(), 0) << pane.Dump();
  EXPECT_EQ(standIn.Starts(), (Starts{{"/C", "BACKUP C:\\(A)'B^C\\*.* B: /F"},
                                      {"/C", "BACKUP C:\\100%!\\*.* B: /F"},
                                      {"/C", "BACKUP C:\\R&D\\*.* B: /F"}}));
}

TEST(BackupEndToEnd, InterpreterGetsTheTerminal) {
  // The stand-in waits for a line typed on the terminal.
  const RecordingInterpreter standIn("stand-in ran", true);
  TmuxSession pane(StashfixCommand(FixtureImage("backup_shell_chars")),
                   {"COMSPEC=" + standIn.Script()});
  ASSERT_TRUE(OpenOptionsWindow(pane));
  pane.SendKeys({"5", "a"});
  ASSERT_TRUE(pane.WaitForText("to Proceed..")) << pane.Dump();
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("stand-in ran")) << pane.Dump();
  // The interpreter reads from the terminal; the program goes on when it ends.
  pane.SendKeys({"Enter"});
  EXPECT_EQ(pane.WaitForExit(), 0) << pane.Dump();
  EXPECT_EQ(standIn.Starts(), (Starts{{"/C", "BACKUP C:\\*.* A: /S /F"}}));
}

TEST(BackupEndToEnd, OutputFromRowThree) {
  // The stand-in waits for a line typed on the terminal.
  const RecordingInterpreter standIn("stand-in ran", true);
  TmuxSession pane(StashfixCommand(FixtureImage("backup_shell_chars")),
                   {"COMSPEC=" + standIn.Script()});
  ASSERT_TRUE(OpenOptionsWindow(pane));
  pane.SendKeys({"5", "a"});
  ASSERT_TRUE(pane.WaitForText("to Proceed..")) << pane.Dump();
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("stand-in ran")) << pane.Dump();
  EXPECT_EQ(pane.Line(1).substr(0, 8), " * C:\\ *") << pane.Dump();
  EXPECT_EQ(pane.Line(3).substr(0, 12), "stand-in ran") << pane.Dump();
  const auto cells = pane.Cells();
  ASSERT_GE(cells.size(), 2u);
  EXPECT_EQ(cells[0][3].Background, 7);  // the path on the white bar
  EXPECT_EQ(cells[0][3].Foreground, 0);
  pane.SendKeys({"Enter"});
  EXPECT_EQ(pane.WaitForExit(), 0) << pane.Dump();
}

TEST(BackupEndToEnd, NoInterpreterIsAnError) {
  TmuxSession pane("env -u COMSPEC " + StashfixCommand(FixtureImage("backup_shell_chars")));
  ASSERT_TRUE(OpenOptionsWindow(pane));
  pane.SendKeys({"4", "a"});
  ASSERT_TRUE(pane.WaitForText("to Proceed..")) << pane.Dump();
  pane.SendKeys({"Enter"});
  EXPECT_EQ(pane.WaitForExit(), 1) << pane.Dump();
  EXPECT_TRUE(pane.WaitForText("File not found", 2)) << pane.Dump();
}

}  // namespace
