// Runs with no screen and no key (--check, --backup OPTION), the lines the
// end of every run writes to standard output and standard error, and the
// statuses: in-process, with standard output and standard error captured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/core/clock.h"
#include "platform/pc/printer.h"
#include "platform/pc/screen.h"
#include "tests/app/app_test_support.h"
#include "tests/support/recording_interpreter.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

struct CapturedRun {
  int Status = -1;
  std::string Output;  // standard output
  std::string Errors;  // standard error
};

// RunInProcess with both streams captured.
CapturedRun RunCaptured(const std::vector<std::string>& arguments) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  CapturedRun run;
  run.Status = RunInProcess(arguments);
  run.Output = testing::internal::GetCapturedStdout();
  run.Errors = testing::internal::GetCapturedStderr();
  return run;
}

std::vector<std::string> Sample() {
  return {"--drive", "C=" + FixtureImage("sample")};
}

std::vector<std::string> With(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// An interpreter that ends every start with code.
std::string InterpreterEndingWith(int code) {
  const std::string script = ScratchFolder() + "/interpreter.sh";
  std::ofstream(script) << "#!/bin/sh\nexit " << code << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

TEST(CheckRun, OneSummaryLineAndTheStatusSayWhatTheSearchFound) {
  const struct {
    std::string Drive;
    int Status;
    std::string Line;
  } cases[] = {
      {"sample", 3,
       "C: 19 of 41 directories require backup (46.3%) (and 2 changed files where the search "
       "does not look: see --report)\n"},
      {"report_drive", 0, "C: all 2 directories are current\n"},
      // AUTOEXEC.BAT, changed in the root.
      {"spine_dummy", 3,
       "C: 1 of 2 directories requires backup (50.0%) (and 1 changed file where the search does "
       "not look: see --report)\n"},
      // Files changed in the root and below directories the mapping passes
      // over do not change the answer or the status.
      {"spine_order", 0,
       "C: all 5 directories are current (and 1 changed file where the search does not look: "
       "see --report)\n"},
      {"blind_spots", 3,
       "C: 2 of 5 directories require backup (40.0%) (and 10 changed files where the search does "
       "not look: see --report)\n"},
  };
  for (const auto& c : cases) {
    const CapturedRun run = RunCaptured({"--drive", "C=" + FixtureImage(c.Drive), "--check"});
    EXPECT_EQ(run.Status, c.Status) << c.Drive;
    EXPECT_EQ(run.Output, c.Line) << c.Drive;
    EXPECT_EQ(run.Errors, "") << c.Drive;
  }
  // The run ended after the search, before the statistics and the menu.
  EXPECT_EQ(ScreenDump().find("Total Directories"), std::string::npos) << ScreenDump();
  EXPECT_EQ(ScreenDump().find("Stashfix Options:"), std::string::npos) << ScreenDump();
}

TEST(CheckRun, TheReportTakesStandardOutputAndTheLineGoesToStandardError) {
  const std::string file = ScratchFolder() + "/report.json";
  const CapturedRun toFile = RunCaptured(With(Sample(), {"--check", "--report", file}));
  EXPECT_EQ(toFile.Status, 3);
  const std::string line =
      "C: 19 of 41 directories require backup (46.3%) (and 2 changed files where the search does "
      "not look: see --report)\n";
  EXPECT_EQ(toFile.Output, line);
  EXPECT_NE(FileBytes(file).find("\"directories_requiring_backup\": 19"), std::string::npos);

  const CapturedRun toOutput = RunCaptured(With(Sample(), {"--check", "--report", "-"}));
  EXPECT_EQ(toOutput.Status, 3);
  EXPECT_EQ(toOutput.Output.rfind("{\n", 0), 0u) << toOutput.Output;
  EXPECT_EQ(toOutput.Output.find("require backup"), std::string::npos) << toOutput.Output;
  EXPECT_EQ(toOutput.Errors, line);
}

// What cannot run without a terminal, a screen or a key is refused at the
// start, status 2, with one line naming the option; nothing is written.
TEST(UnattendedRun, WhatItCannotUseIsRefusedAtTheStart) {
  const std::string report = ScratchFolder() + "/report.json";
  const RecordingInterpreter interpreter;
  const struct {
    std::vector<std::string> Options;
    std::string Said;
  } cases[] = {
      {{"--backup", "1"},
       "stashfix: --backup 1: option 1 asks for each directory's type on the screen"},
      {{"--backup", "6"},
       "stashfix: --backup wants an option of the backup options window, 2 to 5"},
      {{"--backup", "two"}, "stashfix: --backup wants an option"},
      {{"--backup", "2", "--target", "C"}, "stashfix: --target wants the diskette drive A or B"},
      {{"--target", "B"}, "stashfix: --target goes with --backup"},
      {{"--check", "--backup", "2"}, "stashfix: --check and --backup are two kinds of run"},
      {{"--check", "--keys", "q"}, "stashfix: --check runs no screen and reads no key"},
      {{"--backup", "5", "--sound", "speaker"}, "stashfix: --backup runs without a terminal"},
      {{"--backup", "5", "--report", "-"}, "stashfix: --backup: standard output carries"},
  };
  for (const auto& c : cases) {
    const bool reportGiven =
        std::find(c.Options.begin(), c.Options.end(), "--report") != c.Options.end();
    const CapturedRun run = RunCaptured(With(
        With(Sample(), c.Options),
        reportGiven ? std::vector<std::string>{} : std::vector<std::string>{"--report", report}));
    EXPECT_EQ(run.Status, 2) << c.Said;
    EXPECT_EQ(run.Errors.rfind(c.Said, 0), 0u) << run.Errors;
    EXPECT_EQ(run.Output, "") << c.Said;
    EXPECT_FALSE(std::filesystem::exists(report)) << c.Said;
  }
  EXPECT_EQ(interpreter.Record(), "") << "no BACKUP was started";

  // An automated backup needs its command interpreter: looked at first.
  for (const std::optional<std::string>& comspec :
       {std::optional<std::string>(), std::optional<std::string>("/no/such/dos")}) {
    const ComspecSetting setting(comspec);
    const CapturedRun run = RunCaptured(With(Sample(), {"--backup", "2", "--report", report}));
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Errors.rfind("stashfix: --backup needs the command interpreter that runs BACKUP: "
                               "COMSPEC",
                               0),
              0u)
        << run.Errors;
    EXPECT_FALSE(std::filesystem::exists(report));
  }
}

// --backup OPTION runs the option's jobs without a window, a prompt or a
// key, and its status is the backups': 1 once a BACKUP ended with 2 or more.
TEST(UnattendedRun, BackupOfAnOptionRunsItsJobsAndEndsWithTheirStatus) {
  {
    const RecordingInterpreter interpreter("");
    const CapturedRun run = RunCaptured(With(Sample(), {"--backup", "2", "--target", "b:"}));
    EXPECT_EQ(run.Status, 0) << run.Errors;
    EXPECT_EQ(run.Output, "BACKUP: 19 commands ran, 19 ended with 0\n");
    EXPECT_EQ(run.Errors, "");
    const auto starts = interpreter.Starts();
    ASSERT_EQ(starts.size(), 19u);
    EXPECT_EQ(starts.front(),
              (std::vector<std::string>{"/C", "BACKUP C:\\BATCH\\*.* B: /M /A /F"}));
    EXPECT_EQ(starts.back(), (std::vector<std::string>{"/C", "BACKUP C:\\_TMP\\*.* B: /M /A /F"}));
  }
  {
    const RecordingInterpreter interpreter("");
    const CapturedRun run = RunCaptured(With(Sample(), {"--backup", "5"}));
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(interpreter.Starts(),
              (std::vector<std::vector<std::string>>{{"/C", "BACKUP C:\\*.* A: /S /F"}}));
  }
  const struct {
    int Code;
    int Status;
    std::string Output;
    std::string Errors;
  } ends[] = {
      {1, 0, "BACKUP: 1 command ran, 0 ended with 0; C:\\ ended with 1 (no files found)\n", ""},
      {2, 1,
       "BACKUP: 1 command ran, 0 ended with 0; C:\\ ended with 2 (some files not backed up)\n",
       "stashfix: 1 of 1 BACKUP command failed\n"},
      {4, 1, "BACKUP: 1 command ran, 0 ended with 0; C:\\ ended with 4 (ended by an error)\n",
       "stashfix: 1 of 1 BACKUP command failed\n"},
  };
  for (const auto& end : ends) {
    const ComspecSetting comspec(InterpreterEndingWith(end.Code));
    const CapturedRun run = RunCaptured(With(Sample(), {"--backup", "4"}));
    EXPECT_EQ(run.Status, end.Status) << end.Code;
    EXPECT_EQ(run.Output, end.Output) << end.Code;
    EXPECT_EQ(run.Errors, end.Errors) << end.Code;
  }
  // Nothing requires backup: nothing is run, and the check's line says why.
  const RecordingInterpreter interpreter("");
  const CapturedRun current =
      RunCaptured({"--drive", "C=" + FixtureImage("report_drive"), "--backup", "5"});
  EXPECT_EQ(current.Status, 0);
  EXPECT_EQ(current.Output, "C: all 2 directories are current\n");
  EXPECT_TRUE(interpreter.Starts().empty());
}

// Key A at the screens: nothing on them changes, and the summary comes
// when the run ends; a BACKUP that failed fails the run.
TEST(UnattendedRun, KeyAAlsoEndsWithTheSummary) {
  const ComspecSetting comspec(InterpreterEndingWith(4));
  const CapturedRun run = RunCaptured(With(Sample(), {"--keys", "\\e\\ea5a\\r"}));
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Output,
            "BACKUP: 1 command ran, 0 ended with 0; C:\\ ended with 4 (ended by an error)\n");
  EXPECT_EQ(run.Errors, "stashfix: 1 of 1 BACKUP command failed\n");
  EXPECT_TRUE(ShowsOnlyTheTitleScreen());

  // With the report on standard output the line goes to standard error, and
  // the report stays whole.
  const RecordingInterpreter interpreter("");
  const CapturedRun reported =
      RunCaptured(With(Sample(), {"--report", "-", "--keys", "\\e\\ea5a\\r"}));
  EXPECT_EQ(reported.Status, 0);
  EXPECT_EQ(reported.Output.rfind("{\n", 0), 0u) << reported.Output;
  EXPECT_EQ(reported.Output.substr(reported.Output.size() - 2), "}\n") << reported.Output;
  EXPECT_EQ(reported.Errors, "BACKUP: 1 command ran, 1 ended with 0\n");
}

// Every end of a run by an error says why on standard error once the
// screen is given back, status 1.
TEST(RunTimeEnds, EachSaysWhyOnStandardError) {
  const std::string damagedFirstLevel = DamagedCopy("spine_order", "DOS        ", 0x0F00);
  const std::string damagedDeeper = DamagedCopy("scan_tree", "B          ", 0x0F00);
  const struct {
    std::vector<std::string> Arguments;
    std::string Said;
  } cases[] = {
      {{"--drive", "C=" + damagedFirstLevel, "--keys", "q"},
       "stashfix: drive C: could not be read: Error 57: Device I/O error in "},
      {{"--drive", "C=" + damagedFirstLevel, "--check"},
       "stashfix: drive C: could not be read: Error 57: Device I/O error in "},
      {{"--drive", "C=" + damagedDeeper, "--keys", "q"},
       "stashfix: the run ended with an error: Error 57: Device I/O error in "},
      {With(Sample(), {"--keys", "\\e\\ea5a\\r"}),
       "stashfix: the run ended with an error: Error 53: File not found in RunCommandLine COMSPEC "
       "(not set)"},
      {With(Sample(), {"--keys", "\\e"}), "stashfix: no more typed-ahead keys"},
  };
  const ComspecSetting noComspec(std::nullopt);
  for (const auto& c : cases) {
    const CapturedRun run = RunCaptured(c.Arguments);
    EXPECT_EQ(run.Status, 1) << c.Said;
    EXPECT_EQ(run.Errors.rfind(c.Said, 0), 0u) << run.Errors;
    EXPECT_EQ(std::count(run.Errors.begin(), run.Errors.end(), '\n'), 1) << run.Errors;
  }
  // The one that COMSPEC could not start is in the summary too.
  const CapturedRun unset = RunCaptured(With(Sample(), {"--keys", "\\e\\ea5a\\r"}));
  EXPECT_EQ(unset.Output,
            "BACKUP: 0 commands ran, 0 ended with 0; C:\\ could not be started (Error 53: File not "
            "found in RunCommandLine COMSPEC (not set))\n");

  // A printer that fails with more than paper out or off line.
  ResetEverything();
  SetTickScript({0});
  ScriptPrinterStatus(1, PrinterTimeoutBit);
  testing::internal::CaptureStderr();
  const int status = RunStashfix(With({"--headless", "--sound", "off", "--printer",
                                       ScratchFolder() + "/LPT1.PRN", "--keys", "\\e\\ep"},
                                      Sample()));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said, "stashfix: the printer failed (Error 24: Device timeout): printing stopped\n");
}

}  // namespace

namespace {

// With no screen the interpreter is handed no screen colour, so that BACKUP's
// lines show in the terminal's own colours; at key A it is handed the
// screen's.
TEST(UnattendedRun, NoScreenColourIsHandedWithoutAScreen) {
  const std::string folder = ScratchFolder();
  const std::string script = folder + "/interpreter.sh";
  std::ofstream(script) << "#!/bin/sh\nenv | grep '^STASHFIX_CONSOLE_COLOUR=' >>" << folder
                        << "/colours.txt\nexit 0\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const ComspecSetting comspec(script);
  ASSERT_EQ(RunCaptured(With(Sample(), {"--backup", "5"})).Status, 0);
  EXPECT_EQ(FileBytes(folder + "/colours.txt"), "");
  ASSERT_EQ(RunCaptured(With(Sample(), {"--keys", "\\e\\ea5a\\r"})).Status, 0);
  EXPECT_EQ(FileBytes(folder + "/colours.txt"), "STASHFIX_CONSOLE_COLOUR=1F\n");
}

}  // namespace
