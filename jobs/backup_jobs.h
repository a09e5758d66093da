// The BACKUP command lines of the automated backup's jobs and the run loop.
#pragma once

#include <string>

#include "jobs/job_list.h"
#include "platform/core/namespaces.h"

namespace stashfix::jobs {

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
// and exit code with its meaning; "" when no run loop has started.
std::string BackupSummaryText();
// True when a job's BACKUP ended with 2 or more, by a signal or in a way
// not known, or could not be started. (1, no files found, is no failure.)
bool BackupRunFailed();
// "1 of 19 BACKUP commands failed": for standard error, when BackupRunFailed.
std::string BackupFailureText();

}  // namespace stashfix::jobs
