// The automated backup's job list: the option and the target drive chosen,
// and the jobs, one per directory or one for the whole drive.
#pragma once

#include <string>
#include <vector>

#include "platform/core/namespaces.h"
#include "platform/pc/command_interpreter.h"

namespace stashfix::jobs {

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

// The job list, as one value, TheJobs; at its start (the program's reset,
// ResetProgramState) no jobs, no option, no target, no results: the state
// before automated backup starts.
struct JobValues {
  std::vector<BackupJob> BackupJobList;  // jobs 1..JobCount (entry 0 unused)
  int JobCount = 0;
  std::vector<JobResult> JobResults;  // what became of jobs 1..JobCount (entry 0 unused)
  std::string TargetDrive;            // "A:" or "B:"
  BackupOption ChosenBackupOption = BackupOption::None;
};

extern JobValues TheJobs;

}  // namespace stashfix::jobs
