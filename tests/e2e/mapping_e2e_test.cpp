// The real program mapping and searching the sample drive in a terminal:
// the directories it finds and the order it lists them in, the counts on
// the statistics screen, and a drive chosen with "/" and a letter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

namespace {

std::vector<std::string> Rows(TmuxSession& pane, int first, int last) {
  std::vector<std::string> rows;
  for (int row = first; row <= last; ++row)
    rows.push_back(pane.Line(row));
  return rows;
}

// The sample's directories that hold changed files, in the order of the
// search: first-level directories sorted, each branch breadth first in the
// order the directories were written.
const std::vector<std::string> FirstPage = {"C:\\BATCH",
                                            "C:\\DBASE\\DATA",
                                            "C:\\GAMES\\SAVES",
                                            "C:\\LOTUS\\SHEETS",
                                            "C:\\MAIL",
                                            "C:\\MAIL\\INBOX",
                                            "C:\\NOTES",
                                            "C:\\PROGRAMS\\PASCAL",
                                            "C:\\PROGRAMS\\BASIC",
                                            "C:\\PROGRAMS\\C\\SRC",
                                            "C:\\TEMP",
                                            "C:\\UTIL\\NEW",
                                            "C:\\WORK\\LETTERS"};
const std::vector<std::string> SecondPage = {
    "C:\\WORK\\REPORTS",        "C:\\WORK\\BUDGET", "C:\\WORK\\PROJECTS\\ALPHA",
    "C:\\WORK\\PROJECTS\\BETA", "C:\\WP\\DOCS",     "C:\\_TMP"};

TEST(MappingE2E, SampleDriveListedInSearchOrder) {
  TmuxSession pane(ShellQuoted(STASHFIX_BINARY) +
                   " --sound off --drive C=" + ShellQuoted(FixtureImage("sample")));
  ASSERT_TRUE(pane.WaitForText("More... Press <Any Key>")) << pane.Dump();
  EXPECT_EQ(pane.Line(3).substr(0, 40), "Marlowtek Stashfix Search Completed.....");
  EXPECT_EQ(pane.Line(7), "Total Directories on Drive C:\\ = 41") << pane.Dump();
  EXPECT_EQ(pane.Line(8), "Number of Directories Requiring Backup =  19    46.3%") << pane.Dump();
  EXPECT_EQ(Rows(pane, 10, 22), FirstPage) << pane.Dump();
  pane.SendKeys({"Space"});
  ASSERT_TRUE(pane.WaitForText("End of Keepsight Directory Listing")) << pane.Dump();
  std::vector<std::string> rest = Rows(pane, 10, 23);
  EXPECT_EQ(std::vector<std::string>(rest.begin(), rest.begin() + 6), SecondPage) << pane.Dump();
  for (size_t i = 6; i < rest.size(); ++i)
    EXPECT_EQ(rest[i], "") << "row " << 10 + i;
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Stashfix Options:")) << pane.Dump();
  pane.SendKeys({"q"});
  EXPECT_EQ(pane.WaitForExit(), 0) << pane.Dump();
  // The title screen stays, and the shell's prompt comes where a DOS prompt
  // would: at row 4, below the line the program ended with.
  EXPECT_EQ(pane.Line(1), " Marlowtek Stashfix") << pane.Dump();
  EXPECT_EQ(pane.PaneFormat("#{cursor_x},#{cursor_y}"), "0,3") << pane.Dump();
}

// "/D" in the command tail maps drive D: (a floppy with a shorter tree)
// while C: stays the drive the program started on.
TEST(MappingE2E, DriveChosenInTheCommandTail) {
  TmuxSession pane(ShellQuoted(STASHFIX_BINARY) +
                   " --sound off --drive C=" + ShellQuoted(FixtureImage("sample")) +
                   " --drive D=" + ShellQuoted(FixtureImage("backup_shell_chars")) + " /d");
  ASSERT_TRUE(pane.WaitForText("Search Completed")) << pane.Dump();
  EXPECT_NE(pane.Line(7).find("Total Directories on Drive D:\\ ="), std::string::npos)
      << pane.Dump();
}

}  // namespace
