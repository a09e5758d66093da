// The BACKUP command lines of the automated backup's jobs and the run loop.
#pragma once

#include <string>

#include "jobs/job_list.h"

// The BACKUP command line of a job: directory jobs add "\*.* ", whole-drive
// jobs "*.* ", then the target and the switches of the job's type.
std::string BackupCommandOf(const std::string& path, BackupType type, bool wholeDrive,
                            const std::string& targetDrive);

void RunAutomatedBackup();
void RunBackupJobs();
void DrawBackupRunFrame();
