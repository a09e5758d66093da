// The program's one flow: start-up, the three mapping passes, the search,
// the report for other programs, the statistics, the main menu and the end of the run. Each stretch
// of the run is a try block whose catch is the handler in force for it.
#include "app/program_flow.h"

#include <string>
#include <string_view>

#include "app/app_values.h"
#include "app/error_handlers.h"
#include "app/start_drive.h"
#include "jobs/backup_jobs.h"
#include "platform/core/clock.h"
#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "platform/pc/speaker.h"
#include "report/date_text.h"
#include "report/machine_report.h"
#include "report/number_text.h"
#include "report/printed_report.h"
#include "report/statistics_screen.h"
#include "run/end_run.h"
#include "run/key_choice.h"
#include "run/progress_row.h"
#include "run/run_values.h"
#include "run/title_screen.h"
#include "scan/backup_search.h"
#include "scan/blind_spots.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"
#include "scan/tree_walk.h"

namespace stashfix::app {

using enum Colour;

namespace {

// A check ends once the search has: the starting drive current again, 3 when
// a directory requires backup, else 0.
[[noreturn]] void EndCheck() {
  SelectDrive(TheRun.StartDrive);
  throw ProgramEnd{TheScan.BackupCount > 0 ? ChangedExitStatus : 0, {}};
}

std::string DirectoriesText(int count) {
  return std::to_string(count) + (count == 1 ? " directory" : " directories");
}

// "Mapping C:\ Drive: " on row 3; the passes write their names after it in
// light cyan on blue.
void DrawMappingHeader() {
  MoveCursor(ProgressRow, 1);
  WriteInColour(Yellow, Blue, "Mapping ");
  WriteInColour(LightCyan, Blue, TheRun.RootPath);
  WriteInColour(Yellow, Blue, " Drive: ");
  TheRun.ProgressColumn = CursorColumn();
  SetColour(LightCyan, Blue);
}

// Start-up and the first-level pass, under the disk-error handler (the drive
// check has its own trap inside ChooseStartDrive). The handler is switched
// off once the first level is mapped.
void StartAndMapFirstLevel() {
  try {
    InstallDiskErrorHandler();
    TheRun.StartDrive = CurrentDirectory(CurrentDrive()).front();
    ChooseStartDrive();
    MakeDateText();
    TheRun.SavedDirectory = CurrentDirectory(CurrentDrive());
    TheRun.RootPath = TheRun.SavedDirectory.substr(0, 3);
    DrawTitleScreen();
    DrawMappingHeader();
    MapFirstLevel();
    RemoveErrorHandler();
  } catch (const DosError& error) {
    if (!TheApp.DiskErrorHandlerInstalled)
      throw;
    DiskErrorHandler(error);
  }
}

// The main menu's choices as row 24 shows them: "<A>utomated Backups  " and
// so on, the blanks before a choice in the brackets' colour.
struct MenuChoice {
  std::string_view Before;
  std::string_view Key;
  std::string_view Rest;
};

constexpr MenuChoice MenuChoices[] = {
    {"", "A", "utomated Backups  "},
    {"", "P", "rint Backup Report"},
    {"  ", "Q", "uit to DOS"},
};

void DrawMainMenu() {
  MoveCursor(24, 1);
  WriteInColour(White, Blue, Blanks(77));
  MoveCursor(24, 1);
  WriteInColour(Yellow, Blue, "Stashfix Options: ");
  for (const MenuChoice& choice : MenuChoices) {
    if (!choice.Before.empty())
      WriteInColour(White, Blue, choice.Before);
    WriteKeyInBrackets(choice.Key, White, Yellow, Blue);
    WriteInColour(LightCyan, Blue, choice.Rest);
  }
  HideCursor();
}

}  // namespace

float ReadClockSeconds() {
  return static_cast<float>(ReadTickCount() * SecondsPerTick);
}

void RunProgram() {
  StartAndMapFirstLevel();
  // From here on no handler of the program's own is in force: a DosError
  // leaves RunProgram and is reported in one line.
  PrepareBranchTable();

  const float mapStart = ReadClockSeconds();
  MapSecondLevel();
  MapDeeperLevels();
  TheRun.MapSeconds = ReadClockSeconds() - mapStart;

  const float searchStart = ReadClockSeconds();
  SearchBackupNeeded();
  TheRun.SearchSeconds = ReadClockSeconds() - searchStart;
  TheApp.SearchEnded = true;
  // What the search does not look at, for the report and the check's line
  // alone: looked for after the timed phases, and only when one of them
  // will say it.
  if (TheApp.ChosenRunMode.Kind == RunKind::Check || MachineReportWanted())
    FindBlindSpots();
  WriteMachineReport();

  switch (TheApp.ChosenRunMode.Kind) {
    case RunKind::Check:
      EndCheck();
    case RunKind::Backup:
      // As key A: nothing to back up, nothing is run.
      if (TheScan.BackupCount != 0)
        RunBackupWithoutPrompts(TheApp.ChosenRunMode.Option, TheApp.ChosenRunMode.Target);
      EndRun();
    case RunKind::Screens:
      break;
  }
  ShowStatistics();
  ShowMainMenu();
}

namespace {

// The search's answer in words.
std::string SearchSummaryText() {
  const std::string drive = TheRun.RootPath.substr(0, 2);
  const int directories = TheScan.MappedCount - 1;
  if (TheScan.BackupCount == 0) {
    if (directories == 1)
      return drive + " its 1 directory is current";
    return drive + " all " + DirectoriesText(directories) + " are current";
  }
  return drive + " " + std::to_string(TheScan.BackupCount) + " of " + DirectoriesText(directories) +
         (TheScan.BackupCount == 1 ? " requires" : " require") + " backup (" +
         MakePercentText(TheScan.BackupCount, TheScan.MappedCount) + "%)";
}

}  // namespace

std::string CheckSummaryText() {
  if (!TheApp.SearchEnded)
    return "";
  std::string text = SearchSummaryText();
  // Changed files the answer cannot count, where the report says where.
  if (TheScan.BlindSpotsFound && TheScan.BlindSpotChangedFiles > 0) {
    text += " (and " + std::to_string(TheScan.BlindSpotChangedFiles) +
            (TheScan.BlindSpotChangedFiles == 1 ? " changed file" : " changed files") +
            " where the search does not look: see --report)";
  }
  return text;
}

void ShowMainMenu() {
  DrawMainMenu();
  for (;;) {
    const std::string key = PollWholeKey();
    if (key == "A") {
      if (TheScan.BackupCount != 0)
        RunAutomatedBackup();
      EndRun();
    }
    if (key == "P") {
      if (TheScan.BackupCount == 0)
        EndRun();
      PrintBackupReport();
    }
    if (key == "Q" || key == EscKey)
      EndRun();
    // Any other key, the two-character extended keys included.
    Beep();
  }
}

void ResetProgramState() {
  TheApp = AppValues{};
  TheRun = RunValues{};
  TheScan = ScanValues{};
  CloseMachineReport();
  TheReport = ReportValues{};
  TheJobs = JobValues{};
}

}  // namespace stashfix::app
