// The whole run in-process: the main menu, the end of the run, the timed
// phases and the handler in force for each stretch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/error_handlers.h"
#include "app/program_flow.h"
#include "backup/backup_jobs.h"
#include "platform/clock.h"
#include "platform/dos_drives.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "report/date_text.h"
#include "report/number_text.h"
#include "run/progress_row.h"
#include "run/run_values.h"
#include "scan/directory_table.h"
#include "tests/app/app_test_support.h"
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
  EXPECT_EQ(RootPath, "D:\\");
  EXPECT_EQ(SavedDirectory, "D:\\ZED");
  ASSERT_EQ(BackupCount, 4);
  EXPECT_EQ(BackupList[4], "D:\\ZED");
  EXPECT_TRUE(ShowsOnlyTheTitleScreen());
}

TEST(RunProgram, TimesArePlainDifferencesOfClockReadings) {
  // The clock is read four times: before and after the mapping passes, before
  // and after the search.
  ResetEverything();
  SetTickScript({1000, 1018, 2000, 2091});
  const int status = RunStashfix({"--headless", "--sound", "off", "--drive",
                                  "C=" + FixtureImage("scan_settle"), "--keys", "xq"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(MapSeconds, static_cast<float>(static_cast<float>(1018 * 0.05492549321979919) -
                                           static_cast<float>(1000 * 0.05492549321979919)));
  EXPECT_EQ(SearchSeconds, static_cast<float>(static_cast<float>(2091 * 0.05492549321979919) -
                                              static_cast<float>(2000 * 0.05492549321979919)));
  SetTickScript({});
  EXPECT_NEAR(ReadClockSeconds(), ReadTickCount() / 18.2065, 0.2);
}

TEST(ResetProgramState, PutsBackEveryValueOfTheRun) {
  // A run that fills the table, the times and the report's texts.
  ASSERT_EQ(RunInProcess(RunArguments({"C=scan_search"}, "xq")), 0);
  ASSERT_GT(MappedCount, 1);
  ASSERT_NE(DateText, "");
  ASSERT_NE(PercentText, "");
  ResetProgramState();
  EXPECT_EQ(StartDrive, 'C');
  EXPECT_EQ(SavedDirectory, "");
  EXPECT_EQ(RootPath, "");
  EXPECT_EQ(ProgressColumn, 20);
  EXPECT_EQ(MapSeconds, 0.0f);
  EXPECT_EQ(SearchSeconds, 0.0f);
  EXPECT_FALSE(DiskErrorHandlerInstalled);
  EXPECT_EQ(FirstLevelBuffer, std::vector<std::string>(501));
  EXPECT_EQ(FirstLevelCount, 0);
  EXPECT_TRUE(FirstLevelList.empty());
  EXPECT_TRUE(BranchTable.empty());
  EXPECT_TRUE(BranchSize.empty());
  EXPECT_EQ(MappedCount, 0);
  EXPECT_TRUE(BackupList.empty());
  EXPECT_EQ(BackupCount, 0);
  EXPECT_EQ(PercentText, "");
  EXPECT_EQ(DateText, "");
  EXPECT_TRUE(BackupJobList.empty());
  EXPECT_EQ(JobCount, 0);
  EXPECT_EQ(TargetDrive, "");
  EXPECT_EQ(ChosenBackupOption, BackupOption::None);
}

}  // namespace
