// One tree as a FAT image made by mtools and as a host folder whose entries
// carry the same attribute bytes in user.DOSATTRIB (tests/fixtures/
// make_folder_twin.sh): the program gives the same listing, counts and
// printed report for both, in-process with the clock fixed (the printed
// report carries the time) and as the real binary.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/core/clock.h"
#include "platform/pc/printer.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

using nlohmann::json;

struct RunOutcome {
  int Status = -1;
  std::string ScreenLog;
  std::string Printed;
  json Report;
};

// What the report says of the search, without what differs between a
// volume and a folder by nature (a folder has no label or serial) or
// between two runs (the start).
json SearchPart(json report) {
  for (const char* field : {"start", "volume_label", "volume_label_cp437", "volume_serial"})
    report.erase(field);
  return report;
}

// The whole program in-process on drive C=path, the clock fixed, typing
// keys (the screen log holds the screen of the last key wait).
RunOutcome RunFixedClock(const std::string& path, const std::string& keys) {
  const std::string scratch = ScratchFolder();
  ResetEverything();
  SetTickScript({0});
  SetDateAndTime(3, 5, 1993, TimeOfDay{14, 7, 9, 0});
  RunOutcome outcome;
  outcome.Status =
      RunStashfix({"--headless", "--sound", "off", "--drive", "C=" + path, "--screen-log",
                   scratch + "/screen.txt", "--report", scratch + "/report.json", "--printer",
                   scratch + "/LPT1.PRN", "--keys", keys});
  outcome.ScreenLog = FileBytes(scratch + "/screen.txt");
  outcome.Printed = PrintedBytes();
  outcome.Report = json::parse(FileBytes(scratch + "/report.json"));
  ResetEverything();
  return outcome;
}

// The real binary, as a script checks a drive.
RunOutcome RunBinary(const std::string& path) {
  const std::string scratch = ScratchFolder();
  const std::string command = "cd " + ShellQuoted(scratch) + " && " + ShellQuoted(STASHFIX_BINARY) +
                              " --drive C=" + ShellQuoted(path) +
                              " --headless --sound off --keys '\\e\\eq' --report report.json "
                              "--fail-if-changed > out.txt 2>&1 < /dev/null";
  const int status = std::system(command.c_str());
  RunOutcome outcome;
  outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.Report = json::parse(FileBytes(scratch + "/report.json"));
  return outcome;
}

const std::vector<std::string> RequiringBackup = {
    "C:\\BATCH",    "C:\\DOCS\\OLD",   "C:\\GAMES\\SAVES", "C:\\HIDDEN",
    "C:\\LONGFO~1", "C:\\MAIL\\INBOX", "C:\\WORK\\REPORTS"};

std::vector<std::string> PathsOf(const json& report) {
  std::vector<std::string> paths;
  for (const json& directory : report["directories"])
    paths.push_back(directory["path"]);
  return paths;
}

TEST(FolderHoldoutE2E, ImageAndFolderGiveTheSameListingCountsAndReport) {
  // Printed at the menu.
  const RunOutcome image = RunFixedClock(FixtureImage("folder_twin"), "\\ep");
  const RunOutcome folder = RunFixedClock(FixtureFile("folder_twin.folder"), "\\ep");
  ASSERT_EQ(image.Status, 0) << image.ScreenLog;
  ASSERT_EQ(folder.Status, 0) << folder.ScreenLog;
  EXPECT_EQ(PathsOf(image.Report), RequiringBackup) << "the tree the fixture describes";
  EXPECT_EQ(SearchPart(folder.Report), SearchPart(image.Report));
  EXPECT_EQ(folder.Printed, image.Printed);
  EXPECT_NE(image.Printed.find("C:\\LONGFO~1"), std::string::npos) << image.Printed;
  EXPECT_TRUE(image.Report["volume_serial"].is_string());
  EXPECT_TRUE(folder.Report["volume_serial"].is_null()) << "a folder has no serial number";
  // Stopped at the listing, where the keys run out: the statistics and the
  // directories on the screen.
  const RunOutcome imageScreen = RunFixedClock(FixtureImage("folder_twin"), "");
  const RunOutcome folderScreen = RunFixedClock(FixtureFile("folder_twin.folder"), "");
  EXPECT_NE(imageScreen.ScreenLog.find("Total Directories on Drive C:\\ = 15"), std::string::npos)
      << imageScreen.ScreenLog;
  EXPECT_EQ(folderScreen.ScreenLog, imageScreen.ScreenLog);
}

TEST(FolderHoldoutE2E, RealBinaryChecksBothAlike) {
  const RunOutcome image = RunBinary(FixtureImage("folder_twin"));
  const RunOutcome folder = RunBinary(FixtureFile("folder_twin.folder"));
  EXPECT_EQ(image.Status, 3) << "checked, and something needs backup";
  EXPECT_EQ(folder.Status, 3);
  EXPECT_EQ(PathsOf(folder.Report), RequiringBackup);
  EXPECT_EQ(folder.Report["directories_mapped"], image.Report["directories_mapped"]);
  EXPECT_EQ(folder.Report["percent_requiring_backup"], image.Report["percent_requiring_backup"]);
}

}  // namespace
