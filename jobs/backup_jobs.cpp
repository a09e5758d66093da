// Automated backup as a whole: the job list built from the chosen option,
// one BACKUP command line per job, and the prompt-and-run loop over the jobs.
#include "jobs/backup_jobs.h"

#include <string>

#include "jobs/directory_column.h"
#include "jobs/job_list.h"
#include "jobs/options_window.h"
#include "jobs/type_selection.h"
#include "platform/core/ascii_text.h"
#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/command_interpreter.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "platform/pc/speaker.h"
#include "run/key_choice.h"
#include "run/screen_pieces.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"

namespace stashfix::jobs {

using enum Colour;

namespace {

// The run frame: a shaded backdrop framed on the whole screen but row 25,
// and the inner box of columns 16 to 65 on it.
constexpr BoxArea OuterBox{.Top = 1, .Left = 1, .InnerWidth = 77, .InnerRows = 22};
constexpr BoxArea InnerBox{.Top = 7, .Left = 16, .InnerWidth = 48, .InnerRows = 10};

void SetJob(int number, const std::string& path, BackupType type) {
  TheJobs.BackupJobList[static_cast<size_t>(number)] = BackupJob{path, type, {}};
}

// Row 11: the job's path centred, the full path however long it is.
void WriteJobNameLine(const std::string& path) {
  const int length = static_cast<int>(path.size());
  // A path that is wider than the screen starts at column 1 and wraps.
  const int column = length < ScreenColumns - 1 ? (ScreenColumns - length) / 2 : 1;
  MoveCursor(11, column);
  WriteInColour(Yellow, LightGrey, " " + path.substr(0, 2));
  WriteInColour(White, LightGrey, PathAfterDrive(path) + " ");
}

void WriteJobPrompt(const BackupJob& job) {
  if (job.Type == BackupType::Master) {
    MoveCursor(9, 18);
    WriteInColour(Black, Black, Blanks(44));
    MoveCursor(9, 22);
    WriteInColour(Cyan, Black, "Preparing to Create Master Backup of:");
    MoveCursor(14, 25);
    WriteInColour(LightGrey, Black, "Insert");
    WriteInColour(LightCyan, Black, " New Diskette");
  } else {
    MoveCursor(9, 19);
    WriteInColour(Cyan, Black, "Preparing to Create Supplemental Backup of:");
    MoveCursor(14, 21);
    WriteInColour(LightGrey, Black, "Insert");
    WriteInColour(LightCyan, Black, " Last Backup Diskette");
  }
  WriteInColour(LightGrey, Black, " in Drive ");
  WriteInColour(White, Black, TheJobs.TargetDrive);
  MoveCursor(15, 25);
  WriteInColour(LightGrey, Black, " and Press ");
  WriteKeyInBrackets("Enter", LightGrey, White, Black);
  WriteInColour(LightGrey, Black, " to Proceed..");
}

// The blue screen the command interpreter writes on: the job's path on row 1,
// the cursor at row 3, column 1.
void ClearScreenForJob(const BackupJob& job) {
  SetColour(White, Blue);
  ClearScreen();
  WriteInColour(White, LightGrey, " * ");
  WriteInColour(Black, LightGrey, job.Path);
  WriteInColour(White, LightGrey, " * ");
  EndLine();
  WriteInColour(White, Blue, " ");
  EndLine();
}

// Waits for Enter (true) or Esc (false); any other key is refused.
bool ProceedWithJob() {
  for (;;) {
    const std::string key = ToUpper(WaitKey());
    if (key == EnterKey)
      return true;
    if (key == EscKey)
      return false;
    Beep();
  }
}

}  // namespace

std::string BackupCommandOf(const std::string& path, BackupType type, bool wholeDrive,
                            const std::string& targetDrive) {
  std::string command = "BACKUP " + path + (wholeDrive ? "*.* " : "\\*.* ") + targetDrive;
  if (wholeDrive)
    command += " /S";
  if (type == BackupType::AddOn)
    command += " /M /A";
  return command + " /F";
}

namespace {

// An empty job list with room for a job per directory requiring backup.
void StartJobList() {
  TheJobs.BackupJobList.assign(
      static_cast<size_t>(TheScan.BackupCount > 0 ? TheScan.BackupCount : 0) + 1, BackupJob{});
  TheJobs.JobCount = 0;
}

// The jobs of ChosenBackupOption (option 1's were appended by
// SelectBackupTypes), each with its command line.
void MakeBackupJobs() {
  bool wholeDrive = false;
  switch (TheJobs.ChosenBackupOption) {
    case BackupOption::None:
    case BackupOption::SelectedDirectories:
      break;
    case BackupOption::AllAddOn:
    case BackupOption::AllNewMaster:
      TheJobs.JobCount = TheScan.BackupCount;
      for (int i = 1; i <= TheScan.BackupCount; ++i) {
        SetJob(i, TheScan.BackupList.PathAt(static_cast<size_t>(i)),
               TheJobs.ChosenBackupOption == BackupOption::AllAddOn ? BackupType::AddOn
                                                                    : BackupType::Master);
      }
      break;
    case BackupOption::WholeDriveAddOn:
    case BackupOption::WholeDriveNewMaster:
      // The whole drive: the root of the current drive, e.g. "C:\" from "C:\WORK".
      wholeDrive = true;
      TheJobs.JobCount = 1;
      SetJob(1, CurrentDirectory(CurrentDrive()).substr(0, 3),
             TheJobs.ChosenBackupOption == BackupOption::WholeDriveAddOn ? BackupType::AddOn
                                                                         : BackupType::Master);
      break;
  }
  for (int j = 1; j <= TheJobs.JobCount; ++j) {
    BackupJob& job = TheJobs.BackupJobList[static_cast<size_t>(j)];
    job.Command = BackupCommandOf(job.Path, job.Type, wholeDrive, TheJobs.TargetDrive);
  }
}

// The run loops start with no job run yet; from then on the end of the run
// tells what became of the jobs.
void StartJobResults() {
  TheJobs.JobResults.assign(TheJobs.BackupJobList.size(), JobResult{});
}

// True once a run loop has started over the job list (it has a result for
// each job, and one for the unused entry 0).
bool JobsRan() {
  return !TheJobs.JobResults.empty();
}

// Runs job number's command and keeps how it ended. A command that cannot
// be started, or a stop of the run while it ran, is kept as such and goes
// on to end the run.
void RunJobCommand(int number) {
  const BackupJob& job = TheJobs.BackupJobList[static_cast<size_t>(number)];
  JobResult& result = TheJobs.JobResults[static_cast<size_t>(number)];
  try {
    result.Ended = RunCommandLine(job.Command);
  } catch (const DosError& error) {
    result.Outcome = JobOutcome::NotStarted;
    result.StartProblem =
        "Error " + std::to_string(error.Number) + ": " + error.Message + " in " + error.Place;
    throw;
  } catch (const ProgramEnd&) {
    // The interpreter was given the stop and has ended.
    result.Outcome = JobOutcome::Interrupted;
    throw;
  }
  result.Outcome = JobOutcome::Ran;
}

bool EndedWithZero(const JobResult& result) {
  return result.Outcome == JobOutcome::Ran && result.Ended.Known && result.Ended.Signal == 0 &&
         result.Ended.ExitCode == 0;
}

bool JobFailed(const JobResult& result) {
  switch (result.Outcome) {
    case JobOutcome::NotRun:
    case JobOutcome::Skipped:
      return false;
    case JobOutcome::NotStarted:
    case JobOutcome::Interrupted:
      return true;
    case JobOutcome::Ran:
      break;
  }
  return !result.Ended.Known || result.Ended.Signal != 0 || result.Ended.ExitCode >= 2;
}

// What BACKUP's exit codes mean.
std::string ExitCodeMeaning(int code) {
  switch (code) {
    case 1:
      return "no files found";
    case 2:
      return "some files not backed up";
    case 3:
      return "stopped by the user";
    case 4:
      return "ended by an error";
    default:
      return "not an exit code of BACKUP";
  }
}

// "C:\WORK ended with 4 (ended by an error)": a job that ran, or was to,
// and did not end with 0.
std::string JobEndText(const BackupJob& job, const JobResult& result) {
  if (result.Outcome == JobOutcome::NotStarted)
    return job.Path + " could not be started (" + result.StartProblem + ")";
  if (result.Outcome == JobOutcome::Interrupted)
    return job.Path + " was stopped when the run was interrupted";
  if (!result.Ended.Known)
    return job.Path + " ended in a way that could not be learnt";
  if (result.Ended.Signal != 0)
    return job.Path + " was ended by signal " + std::to_string(result.Ended.Signal);
  return job.Path + " ended with " + std::to_string(result.Ended.ExitCode) + " (" +
         ExitCodeMeaning(result.Ended.ExitCode) + ")";
}

std::string CommandsText(int count) {
  return std::to_string(count) + (count == 1 ? " command" : " commands");
}

int FailedJobCount() {
  int failed = 0;
  for (int j = 1; j <= TheJobs.JobCount && JobsRan(); ++j) {
    if (JobFailed(TheJobs.JobResults[static_cast<size_t>(j)]))
      ++failed;
  }
  return failed;
}

}  // namespace

void RunAutomatedBackup() {
  StartJobList();
  ShowBackupOptionsWindow();
  if (TheJobs.ChosenBackupOption == BackupOption::SelectedDirectories) {
    DrawBackupTypeWindow();
    SelectBackupTypes();
  }
  MakeBackupJobs();
  HideCursor();
  RunBackupJobs();
}

void RunBackupWithoutPrompts(BackupOption option, const std::string& targetDrive) {
  StartJobList();
  TheJobs.ChosenBackupOption = option;
  TheJobs.TargetDrive = targetDrive;
  MakeBackupJobs();
  StartJobResults();
  for (int j = 1; j <= TheJobs.JobCount; ++j)
    RunJobCommand(j);
}

std::string BackupSummaryText() {
  if (!JobsRan())
    return "";
  int ran = 0;
  int endedWithZero = 0;
  int skipped = 0;
  int notRun = 0;
  std::string others;
  for (int j = 1; j <= TheJobs.JobCount; ++j) {
    const JobResult& result = TheJobs.JobResults[static_cast<size_t>(j)];
    if (result.Outcome == JobOutcome::Skipped) {
      ++skipped;
    } else if (result.Outcome == JobOutcome::NotRun) {
      ++notRun;
    } else if (EndedWithZero(result)) {
      ++ran;
      ++endedWithZero;
    } else {
      ran += result.Outcome == JobOutcome::NotStarted ? 0 : 1;
      others += "; " + JobEndText(TheJobs.BackupJobList[static_cast<size_t>(j)], result);
    }
  }
  std::string summary =
      "BACKUP: " + CommandsText(ran) + " ran, " + std::to_string(endedWithZero) + " ended with 0";
  if (skipped > 0)
    summary += ", " + std::to_string(skipped) + " skipped";
  if (notRun > 0)
    summary += ", " + std::to_string(notRun) + " not run";
  return summary + others;
}

bool BackupRunFailed() {
  return FailedJobCount() > 0;
}

std::string BackupFailureText() {
  return std::to_string(FailedJobCount()) + " of " + std::to_string(TheJobs.JobCount) + " BACKUP " +
         (TheJobs.JobCount == 1 ? "command" : "commands") + " failed";
}

void RunBackupJobs() {
  StartJobResults();
  Beep();
  bool previousJobSkipped = false;
  for (int j = 1; j <= TheJobs.JobCount; ++j) {
    const BackupJob& job = TheJobs.BackupJobList[static_cast<size_t>(j)];
    if (!previousJobSkipped)
      DrawBackupRunFrame();
    previousJobSkipped = false;
    WriteJobNameLine(job.Path);
    WriteJobPrompt(job);
    if (ProceedWithJob()) {
      ClearScreenForJob(job);
      RunJobCommand(j);
    } else {
      TheJobs.JobResults[static_cast<size_t>(j)].Outcome = JobOutcome::Skipped;
      previousJobSkipped = true;
      for (const int row : {11, 14}) {
        MoveCursor(row, InnerBox.Left + 1);
        WriteInColour(Black, Black, Blanks(InnerBox.InnerWidth));
      }
    }
  }
}

void DrawBackupRunFrame() {
  SetColour(Brown, Black);
  ClearScreen();
  DrawShadedBox(OuterBox, Brown, Black, LightGrey, Cyan);
  DrawBox(InnerBox, LightCyan, Black);
  MoveCursor(7, 26);
  WriteInColour(White, Black, " Marlowtek Stashfix ");
  MoveCursor(17, 19);
  WriteInColour(Black, LightGrey, " Press ");
  WriteKeyInBrackets("Esc", Black, Red, LightGrey);
  WriteInColour(Black, LightGrey, " to Abort this Backup Selection ");
}

}  // namespace stashfix::jobs
