// The whole run in-process: the main menu, the end of the run, the timed
// phases and the handler in force for each stretch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/error_handlers.h"
#include "app/program_flow.h"
#include "jobs/backup_jobs.h"
#include "platform/core/clock.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/printer.h"
#include "platform/pc/screen.h"
#include "platform/pc/speaker.h"
#include "report/date_text.h"
#include "report/number_text.h"
#include "run/progress_row.h"
#include "run/run_values.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"
#include "tests/app/app_test_support.h"
#include "tests/support/recording_interpreter.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// spine_order: nothing requires backup, so no listing waits for a key.
const std::vector<std::string> NothingToBackUp = {"C=spine_order"};
// scan_settle: one directory requires backup; one key passes its listing.
const std::vector<std::string> OneToBackUp = {"C=scan_settle"};

std::string Printable(const std::string& keys) {
  std::string text;
  for (char c : keys) {
    if (c >= 32 && c < 127) {
      text += c;
    } else {
      text += "\\x" + std::to_string(static_cast<unsigned char>(c));
    }
  }
  return text;
}

TEST(MainMenu, RowTwentyFourCellByCell) {
  // With no key typed ahead the run ends at the menu's key poll, the menu
  // still on the screen.
  EXPECT_EQ(RunInProcess(RunArguments(NothingToBackUp, "")), 1);
  const struct {
    int Column;
    const char* Text;
    int Foreground;
  } pieces[] = {
      {1, "Stashfix Options: ", 14},  {19, "<", 15},   {20, "A", 14}, {21, ">", 15},
      {22, "utomated Backups  ", 11}, {40, "<", 15},   {41, "P", 14}, {42, ">", 15},
      {43, "rint Backup Report", 11}, {61, "  <", 15}, {64, "Q", 14}, {65, ">", 15},
      {66, "uit to DOS", 11},         {76, "  ", 15},
  };
  for (const auto& piece : pieces) {
    EXPECT_TRUE(TextAt(24, piece.Column, piece.Text, piece.Foreground, 1)) << piece.Text;
  }
  EXPECT_EQ(CursorRow(), 24);
  EXPECT_EQ(CursorColumn(), 76);
  EXPECT_FALSE(CursorIsVisible());
  EXPECT_TRUE(ToneLog().empty());
}

TEST(MainMenu, OtherKeysBeepOnceEachAndLeaveTheMenuUnchanged) {
  ASSERT_EQ(RunInProcess(RunArguments(NothingToBackUp, "")), 1);
  const std::vector<std::string> menuScreen = ScreenCells();
  const struct {
    const char* Keys;
    size_t Beeps;
  } cases[] = {
      {"5", 1},
      {"{Up}", 1},
      {"{F1}", 1},
      {"\\r", 1},
      {"x", 1},
      {" ", 1},
      {"{Del}", 1},
      // An extended key whose scan code is a letter's code is no choice either:
      // Home is 0 and 71 ('G'), PgDn 0 and 81 ('Q').
      {"{PgDn}", 1},
      {"9{Left}z", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunInProcess(RunArguments(NothingToBackUp, c.Keys)), 1) << c.Keys;
    const auto tones = ToneLog();
    EXPECT_EQ(tones.size(), c.Beeps) << c.Keys;
    for (const auto& tone : tones) {
      EXPECT_EQ(tone.FrequencyHz, 125) << c.Keys;
      EXPECT_EQ(tone.DurationTicks, 2) << c.Keys;
    }
    EXPECT_EQ(ScreenCells(), menuScreen) << c.Keys << "\n" << ScreenDump();
  }
}

TEST(MainMenu, WithNothingToBackUpEveryChoiceEndsTheRunAtOnce) {
  for (const std::string keys : {"a", "A", "p", "P", "q", "Q", "\\e"}) {
    EXPECT_EQ(RunInProcess(RunArguments(NothingToBackUp, keys)), 0) << keys;
    EXPECT_TRUE(ToneLog().empty()) << keys;
    EXPECT_EQ(PrintedBytes(), "") << keys;
    EXPECT_TRUE(ShowsOnlyTheTitleScreen()) << keys;
    EXPECT_EQ(CursorRow(), 4) << keys;
    EXPECT_EQ(CursorColumn(), 1) << keys;
    EXPECT_EQ(CurrentDrive(), 'C') << keys;
  }
}

TEST(MainMenu, KeysTypedAheadAreTakenAtOnceAndInOrder) {
  // The first key passes the listing, the digit beeps, q ends; the keys after
  // it are never read.
  EXPECT_EQ(RunInProcess(RunArguments(OneToBackUp, "x7qzz")), 0);
  EXPECT_EQ(ToneLog().size(), 1u);
  EXPECT_EQ(PendingKeys(), "zz");
  EXPECT_TRUE(ShowsOnlyTheTitleScreen());
}

TEST(MainMenu, WithBackupsAStartsTheBackupsAndPPrints) {
  EXPECT_EQ(RunInProcess(RunArguments(OneToBackUp, "xq")), 0);
  EXPECT_EQ(PrintedBytes(), "");
  // A opens the automated backup, which waits for its own keys: with none
  // typed ahead the run ends there, not through the end of the run.
  EXPECT_EQ(RunInProcess(RunArguments(OneToBackUp, "xa")), 1);
  EXPECT_NE(ScreenDump().find(" Backup Options Window "), std::string::npos) << ScreenDump();
  EXPECT_FALSE(ShowsOnlyTheTitleScreen());
  // P prints the report, which names the directory, and ends the run.
  EXPECT_EQ(RunInProcess(RunArguments(OneToBackUp, "xp")), 0);
  EXPECT_NE(PrintedBytes().find("C:\\SETTLE"), std::string::npos) << Printable(PrintedBytes());
  EXPECT_TRUE(ShowsOnlyTheTitleScreen());
}

TEST(EndRun, StartingDriveCurrentAgainAndTheMappedDriveWhereItWas) {
  // Drive D is mapped from D:\ZED; C stays the drive that was current at start.
  std::vector<std::string> arguments = RunArguments({"C=spine_order", "D=scan_search"}, "xq", "/D");
  arguments.insert(arguments.begin(), {"--cd", "D:\\ZED"});
  EXPECT_EQ(RunInProcess(arguments), 0);
  EXPECT_EQ(CurrentDrive(), 'C');
  EXPECT_EQ(CurrentDirectory('D'), "D:\\ZED");
  EXPECT_EQ(TheRun.RootPath, "D:\\");
  EXPECT_EQ(TheRun.SavedDirectory, "D:\\ZED");
  ASSERT_EQ(TheScan.BackupCount, 5);
  EXPECT_EQ(TheScan.BackupList.PathAt(5), "D:\\ZED");
  EXPECT_TRUE(ShowsOnlyTheTitleScreen());
}

TEST(RunProgram, TimesArePlainDifferencesOfClockReadings) {
  // The clock is read four times: before and after the mapping passes, before
  // and after the search. 18 ticks of mapping are 0.989 s and 91 ticks of
  // search 4.998 s; the statistics show them cut to a tenth, not rounded.
  SetTickScript({1000, 1018, 2000, 2091});
  const int status =
      RunStashfix({"--headless", "--sound", "off", "--drive", "C=" + FixtureImage("scan_settle")});
  EXPECT_EQ(status, 1) << "the keys ran out at the listing, the statistics still shown";
  EXPECT_NEAR(TheRun.MapSeconds, 0.98866, 1e-4);
  EXPECT_NEAR(TheRun.SearchSeconds, 4.99822, 1e-4);
  EXPECT_TRUE(TextAt(5, 12, " .9 ", 11, 1));
  EXPECT_TRUE(TextAt(6, 15, " 4.9 ", 11, 1));
  SetTickScript({});
  EXPECT_NEAR(ReadClockSeconds(), ReadTickCount() / 18.2065, 0.2);
}

// What a run shows for itself: its status, the screen it ends on, the bytes
// it printed and the command lines it ran.
struct RunResult {
  int Status = 0;
  std::vector<std::string> Screen;
  std::string Printed;
  std::vector<std::vector<std::string>> CommandLines;
};

// A run in this process at 14:05 on 5 March 1993, the timed phases taking no
// time, with a recording command interpreter.
RunResult RunAt1405(const std::vector<std::string>& drives, const std::string& keys) {
  ResetEverything();
  SetDateAndTime(3, 5, 1993, TimeOfDay{14, 5, 0, 0});
  SetTickScript({1000});
  const RecordingInterpreter interpreter("");
  std::vector<std::string> arguments = RunArguments(drives, keys);
  arguments.insert(arguments.begin(), {"--headless", "--sound", "off"});
  const int status = RunStashfix(arguments);
  return RunResult{status, ScreenCells(), PrintedBytes(), interpreter.Starts()};
}

TEST(ResetProgramState, ARunAfterOtherRunsGoesAsTheFirstDid) {
  // Three runs over the four directories of scan_search: to the listing,
  // printing the report, and backing every directory up on new masters.
  const std::vector<std::string> search = {"C=scan_search"};
  const std::string listingKeys = "";
  const std::string printKeys = "xp";
  const std::string backupKeys = "xa3b\\r\\r\\r\\r";
  const RunResult listing = RunAt1405(search, listingKeys);
  const RunResult printed = RunAt1405(search, printKeys);
  const RunResult backedUp = RunAt1405(search, backupKeys);
  ASSERT_EQ(listing.Status, 1) << "waiting at the listing";
  ASSERT_NE(printed.Printed.find("C:\\ZED"), std::string::npos);
  ASSERT_EQ(backedUp.CommandLines.size(), 4u);

  // Runs that leave more behind: 43 directories, a whole-drive backup to A:.
  const std::vector<std::string> branches = {"C=spine_branches"};
  EXPECT_EQ(RunAt1405(branches, "xxxxp").Status, 0);
  EXPECT_EQ(RunAt1405(branches, "xxxxa5a\\r").Status, 0);

  const struct {
    const char* Name;
    const RunResult& First;
    RunResult Again;
  } runs[] = {
      {"listing", listing, RunAt1405(search, listingKeys)},
      {"print", printed, RunAt1405(search, printKeys)},
      {"backup", backedUp, RunAt1405(search, backupKeys)},
  };
  for (const auto& run : runs) {
    EXPECT_EQ(run.Again.Status, run.First.Status) << run.Name;
    EXPECT_EQ(run.Again.Screen, run.First.Screen) << run.Name << "\n" << ScreenDump();
    EXPECT_EQ(run.Again.Printed, run.First.Printed) << run.Name;
    EXPECT_EQ(run.Again.CommandLines, run.First.CommandLines) << run.Name;
  }
}

}  // namespace
