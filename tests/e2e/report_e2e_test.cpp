// The statistics, the listing and the printed report of the real program in
// a terminal, on the sample drive.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

// Test names stay short: the tmux socket lives in a folder named after the
// test, and a socket path is limited to 107 characters.
namespace {

std::string StashfixCommand(const std::string& printerSink) {
  return ShellQuoted(STASHFIX_BINARY) + " --drive C=" + ShellQuoted(FixtureImage("sample")) +
         " --sound off --printer " + ShellQuoted(printerSink);
}

// The directory paths shown on rows 10 to 22.
std::vector<std::string> ListedPaths(TmuxSession& pane) {
  std::vector<std::string> paths;
  const auto lines = pane.Lines();
  for (size_t row = 10; row <= 22 && row <= lines.size(); ++row) {
    std::string line = lines[row - 1];
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    if (!line.empty())
      paths.push_back(line);
  }
  return paths;
}

// Runs the statistics and both listing pages up to the main menu; the
// directories listed, and the two counts of rows 7 and 8 as shown.
struct ShownReport {
  std::vector<std::string> Paths;
  std::string TotalText;   // e.g. "41"
  std::string BackupText;  // e.g. "19"
  std::string PercentText;
};

::testing::AssertionResult ListThroughToTheMenu(TmuxSession& pane, ShownReport& shown) {
  if (!pane.WaitForText("More... Press <Any Key>"))
    return ::testing::AssertionFailure() << "no page prompt\n" << pane.Dump();
  const std::string row7 = pane.Line(7), row8 = pane.Line(8);
  const std::string totalLabel = "Total Directories on Drive C:\\ = ";
  const std::string backupLabel = "Number of Directories Requiring Backup =  ";
  if (row7.rfind(totalLabel, 0) != 0 || row8.rfind(backupLabel, 0) != 0)
    return ::testing::AssertionFailure() << "no counts\n" << pane.Dump();
  shown.TotalText =
      row7.substr(totalLabel.size(), row7.find(' ', totalLabel.size()) - totalLabel.size());
  const size_t backupEnd = row8.find(' ', backupLabel.size());
  shown.BackupText = row8.substr(backupLabel.size(), backupEnd - backupLabel.size());
  const size_t percentStart = row8.find_first_not_of(' ', backupEnd);
  shown.PercentText = row8.substr(percentStart, row8.find('%') - percentStart);
  shown.Paths = ListedPaths(pane);
  pane.SendKeys({"Space"});
  if (!pane.WaitForText("End of Keepsight Directory Listing:"))
    return ::testing::AssertionFailure() << "no end line\n" << pane.Dump();
  for (const auto& path : ListedPaths(pane))
    shown.Paths.push_back(path);
  pane.SendKeys({"Enter"});
  if (!pane.WaitForText("Stashfix Options:"))
    return ::testing::AssertionFailure() << "no main menu\n" << pane.Dump();
  return ::testing::AssertionSuccess();
}

// The report the printer should receive for what the screen showed.
::testing::AssertionResult IsTheReportOf(const std::string& printed, const ShownReport& shown) {
  const std::string heading = "Directories on C: with File(s) Requiring Backup as of ";
  if (printed.rfind(heading, 0) != 0)
    return ::testing::AssertionFailure() << "heading missing: " << printed;
  // "HH:MM on DD-Mon-YY" after the fixed part of the heading.
  const size_t lineEnd = printed.find("\r\n");
  if (lineEnd != heading.size() + 18 || printed.substr(heading.size() + 5, 4) != " on ")
    return ::testing::AssertionFailure() << "heading time and date: " << printed.substr(0, lineEnd);
  std::string body;
  for (const auto& path : shown.Paths)
    body += path + "\r\n";
  const std::string expected = printed.substr(0, lineEnd) + "\r\n \r\n \r\n" + body +
                               " \r\nSummary: " + shown.BackupText + " of " + shown.TotalText +
                               " Directories (" + shown.PercentText +
                               "%) Require Backup...\r\n\x0c";
  if (printed != expected)
    return ::testing::AssertionFailure() << "printed:\n" << printed << "\nexpected:\n" << expected;
  return ::testing::AssertionSuccess();
}

TEST(ReportE2E, ListingToMenu) {
  TmuxSession pane(StashfixCommand(ScratchFolder() + "/LPT1.PRN"));
  ASSERT_TRUE(pane.WaitForText("More... Press <Any Key>")) << pane.Dump();
  EXPECT_EQ(pane.Line(3).substr(0, 40), "Marlowtek Stashfix Search Completed.....");
  EXPECT_EQ(pane.Line(24).substr(72, 6), "1 of 2") << pane.Dump();
  auto cells = pane.Cells();
  ASSERT_GE(cells.size(), 24u);
  // C: in bright white, the rest of the path in light cyan, on blue.
  EXPECT_EQ(cells[9][0].Glyph, "C");
  EXPECT_EQ(cells[9][0].Foreground, 15);
  EXPECT_EQ(cells[9][0].Background, 1);
  EXPECT_EQ(cells[9][2].Glyph, "\\");
  EXPECT_EQ(cells[9][2].Foreground, 11);
  EXPECT_EQ(cells[9][2].Background, 1);
  // The percentage field: magenta digits on light grey.
  const size_t percent = pane.Line(8).find('%');
  ASSERT_NE(percent, std::string::npos);
  EXPECT_EQ(cells[7][percent - 1].Foreground, 5);
  EXPECT_EQ(cells[7][percent - 1].Background, 7);

  ShownReport shown;
  ASSERT_TRUE(ListThroughToTheMenu(pane, shown));
  EXPECT_EQ(std::to_string(shown.Paths.size()), shown.BackupText)
      << "every directory requiring backup is listed once";
  pane.SendKeys({"q"});
  EXPECT_EQ(pane.WaitForExit(), 0) << pane.Dump();
}

TEST(ReportE2E, PrintToFile) {
  const std::string sink = ScratchFolder() + "/LPT1.PRN";
  TmuxSession pane(StashfixCommand(sink));
  ShownReport shown;
  ASSERT_TRUE(ListThroughToTheMenu(pane, shown));
  pane.SendKeys({"p"});
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Dump();
  EXPECT_TRUE(IsTheReportOf(FileBytes(sink), shown));
  EXPECT_NE(pane.Line(1).find("Marlowtek Stashfix"), std::string::npos)
      << "the title screen of the end\n"
      << pane.Dump();
}

TEST(ReportE2E, PaperOutEsc) {
  TmuxSession pane(StashfixCommand("/dev/full"));
  ShownReport shown;
  ASSERT_TRUE(ListThroughToTheMenu(pane, shown));
  pane.SendKeys({"p"});
  ASSERT_TRUE(pane.WaitForText("Printer is Out-of-Paper!")) << pane.Dump();
  const std::string row24 = pane.Line(24);
  EXPECT_EQ(
      row24.find("ERROR: Printer is Out-of-Paper!  Press <Esc> Abort  <Any Other> Continue..."), 2u)
      << row24;
  const auto cells = pane.Cells();
  ASSERT_GE(cells.size(), 24u);
  EXPECT_EQ(cells[23][2].Glyph, "E");
  EXPECT_EQ(cells[23][2].Foreground, 4) << "ERROR: in red";
  EXPECT_EQ(cells[23][2].Background, 1);
  EXPECT_EQ(cells[23][9].Foreground, 14) << "the message in yellow";
  pane.SendKeys({"Escape"});
  EXPECT_EQ(pane.WaitForExit(), 0) << pane.Dump();
}

TEST(ReportE2E, OffLineThenOn) {
  const std::string folder = ScratchFolder() + "/spool";
  TmuxSession pane(StashfixCommand(folder + "/LPT1.PRN"));
  ShownReport shown;
  ASSERT_TRUE(ListThroughToTheMenu(pane, shown));
  pane.SendKeys({"p"});
  ASSERT_TRUE(pane.WaitForText("Printer is Off-Line!")) << pane.Dump();
  EXPECT_EQ(pane.Line(24).find("ERROR: Printer is Off-Line!  Press <Esc>"), 4u) << pane.Dump();
  std::filesystem::create_directories(folder);
  pane.SendKeys({"Space"});
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Dump();
  EXPECT_TRUE(IsTheReportOf(FileBytes(folder + "/LPT1.PRN"), shown));
}

// The cells of the screen as text and colours, row by row; the digits of
// the two timed rows (5 and 6), which the real clock sets, as '#'.
std::vector<std::string> ScreenWithoutTimes(TmuxSession& pane) {
  std::vector<std::string> rows;
  const auto cells = pane.Cells();
  for (size_t row = 0; row < cells.size(); ++row) {
    std::string text;
    for (const PaneCell& cell : cells[row]) {
      const bool timed = (row == 4 || row == 5) && cell.Glyph.size() == 1 &&
                         std::isdigit(static_cast<unsigned char>(cell.Glyph[0]));
      text += (timed ? "#" : cell.Glyph) + "/" + std::to_string(cell.Foreground) + "/" +
              std::to_string(cell.Background) + (cell.Blinking ? "b" : "") + " ";
    }
    rows.push_back(text);
  }
  return rows;
}

// The screens of a drive with changed files where the search does not look
// are the same with --report --report-files as without: the listing and
// the main menu, cell by cell.
TEST(ReportE2E, BlindSpotsSameScreens) {
  const std::string folder = ScratchFolder();
  const std::string plain = ShellQuoted(STASHFIX_BINARY) +
                            " --drive C=" + ShellQuoted(FixtureImage("blind_spots")) +
                            " --sound off --printer " + ShellQuoted(folder + "/LPT1.PRN");
  std::vector<std::vector<std::string>> screens[2];
  const std::string commands[2] = {
      plain, plain + " --report " + ShellQuoted(folder + "/report.json") + " --report-files"};
  for (int run = 0; run < 2; ++run) {
    TmuxSession pane(commands[run]);
    ASSERT_TRUE(pane.WaitForText("End of Keepsight Directory Listing")) << pane.Dump();
    screens[run].push_back(ScreenWithoutTimes(pane));
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText("Stashfix Options:")) << pane.Dump();
    screens[run].push_back(ScreenWithoutTimes(pane));
    pane.SendKeys({"q"});
    EXPECT_EQ(pane.WaitForExit(), 0) << pane.Dump();
  }
  ASSERT_EQ(screens[0].size(), 2u);
  EXPECT_EQ(screens[1], screens[0]);
  EXPECT_NE(FileBytes(folder + "/report.json").find("\"rule\": \"hidden\""), std::string::npos);
}

}  // namespace
