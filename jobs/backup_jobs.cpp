// Automated backup as a whole: the job list built from the chosen option,
// one BACKUP command line per job, and the prompt-and-run loop over the jobs.
#include "jobs/backup_jobs.h"

#include <string>

#include "jobs/directory_column.h"
#include "jobs/options_window.h"
#include "jobs/type_selection.h"
#include "platform/core/ascii_text.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/command_interpreter.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "platform/pc/speaker.h"
#include "run/key_choice.h"
#include "run/screen_pieces.h"
#include "scan/directory_table.h"

using enum Colour;

namespace {

// The run frame: a shaded backdrop framed on the whole screen but row 25,
// and the inner box of columns 16 to 65 on it.
constexpr BoxArea OuterBox{.Top = 1, .Left = 1, .InnerWidth = 77, .InnerRows = 22};
constexpr BoxArea InnerBox{.Top = 7, .Left = 16, .InnerWidth = 48, .InnerRows = 10};

void SetJob(int number, const std::string& path, BackupType type) {
  BackupJobList[static_cast<size_t>(number)] = BackupJob{path, type, {}};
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
  WriteInColour(White, Black, TargetDrive);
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

void RunAutomatedBackup() {
  BackupJobList.assign(static_cast<size_t>(BackupCount > 0 ? BackupCount : 0) + 1, BackupJob{});
  JobCount = 0;
  ShowBackupOptionsWindow();
  bool wholeDrive = false;
  switch (ChosenBackupOption) {
    case BackupOption::SelectedDirectories:
      DrawBackupTypeWindow();
      SelectBackupTypes();
      break;
    case BackupOption::AllAddOn:
    case BackupOption::AllNewMaster:
      JobCount = BackupCount;
      for (int i = 1; i <= BackupCount; ++i) {
        SetJob(
            i, BackupList.PathAt(static_cast<size_t>(i)),
            ChosenBackupOption == BackupOption::AllAddOn ? BackupType::AddOn : BackupType::Master);
      }
      break;
    default:
      // The whole drive: the root of the current drive, e.g. "C:\" from "C:\WORK".
      wholeDrive = true;
      JobCount = 1;
      SetJob(1, CurrentDirectory(CurrentDrive()).substr(0, 3),
             ChosenBackupOption == BackupOption::WholeDriveAddOn ? BackupType::AddOn
                                                                 : BackupType::Master);
      break;
  }
  for (int j = 1; j <= JobCount; ++j) {
    BackupJob& job = BackupJobList[static_cast<size_t>(j)];
    job.Command = BackupCommandOf(job.Path, job.Type, wholeDrive, TargetDrive);
  }
  HideCursor();
  RunBackupJobs();
}

void RunBackupJobs() {
  Beep();
  bool previousJobSkipped = false;
  for (int j = 1; j <= JobCount; ++j) {
    const BackupJob& job = BackupJobList[static_cast<size_t>(j)];
    if (!previousJobSkipped)
      DrawBackupRunFrame();
    previousJobSkipped = false;
    WriteJobNameLine(job.Path);
    WriteJobPrompt(job);
    if (ProceedWithJob()) {
      ClearScreenForJob(job);
      RunCommandLine(job.Command);
    } else {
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
