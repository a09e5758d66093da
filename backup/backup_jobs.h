// The backup job list, the BACKUP command lines and the run loop.
#pragma once

#include <string>
#include <vector>

#include "platform/command_interpreter.h"

enum class BackupType { Master, AddOn };

// The five kinds of automated backup, by their numbers in the options window.
enum class BackupOption {
  None = 0,                 // not chosen yet
  SelectedDirectories = 1,  // a type chosen for each directory that requires backup
  AllAddOn = 2,             // every directory that requires backup, added to its master
  AllNewMaster = 3,         // every directory that requires backup, on new masters
  WholeDriveAddOn = 4,      // the whole drive, added to its master
  WholeDriveNewMaster = 5,  // the whole drive, on new masters
};

struct BackupJob {
  std::string Path;  // a directory's full path, or the drive's root for a whole-drive job
  BackupType Type = BackupType::Master;
  std::string Command;  // the complete BACKUP command line
};

// What became of a job: not reached (yet), skipped with Esc at its prompt,
// run to its end (Ended says how), its command could not be started, or the
// run was interrupted while it ran.
enum class JobOutcome { NotRun, Skipped, Ran, NotStarted, Interrupted };

struct JobResult {
  JobOutcome Outcome = JobOutcome::NotRun;
  CommandEnd Ended;          // with Ran: BACKUP's exit code (through the interpreter)
  std::string StartProblem;  // with NotStarted: the error, as the error report gives it
};

extern std::vector<BackupJob> BackupJobList;  // jobs 1..JobCount (entry 0 unused)
extern int JobCount;
extern std::vector<JobResult> JobResults;  // what became of jobs 1..JobCount (entry 0 unused)
extern std::string TargetDrive;            // "A:" or "B:"
extern BackupOption ChosenBackupOption;

// The BACKUP command line of a job: directory jobs add "\*.* ", whole-drive
// jobs "*.* ", then the target and the switches of the job's type.
std::string BackupCommandOf(const std::string& path, BackupType type, bool wholeDrive,
                            const std::string& targetDrive);

// Key A: the options window (and with option 1 the type choice), then the
// jobs, each prompted for on its frame and run on Enter.
void RunAutomatedBackup();
void RunBackupJobs();
void DrawBackupRunFrame();
// The automated backup of option (2 to 5) onto targetDrive ("A:" or "B:")
// with no window, no prompt and no key: every job run in turn. Option 1
// asks on the screen, so it is not one of these.
void RunBackupWithoutPrompts(BackupOption option, const std::string& targetDrive);

// The outcome of the jobs as one line for standard output: how many BACKUP
// commands ran and how many ended with 0, then each other one's directory
// and exit code with its meaning; "" when no job list was made.
std::string BackupSummaryText();
// True when a job's BACKUP ended with 2 or more, by a signal or in a way
// not known, or could not be started. (1, no files found, is no failure.)
bool BackupRunFailed();
// "1 of 19 BACKUP commands failed": for standard error, when BackupRunFailed.
std::string BackupFailureText();

// No jobs, no option, no target: the state before automated backup starts.
void ResetBackupJobs();
