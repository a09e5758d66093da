// The backup job list, the BACKUP command lines and the run loop.
#pragma once

#include <string>
#include <vector>

enum class BackupType { Master, AddOn };

struct BackupJob {
  std::string Path;  // a directory's full path, or the drive's root for a whole-drive job
  BackupType Type = BackupType::Master;
  std::string Command;  // the complete BACKUP command line
};

extern std::vector<BackupJob> BackupJobList;  // jobs 1..JobCount (entry 0 unused)
extern int JobCount;
extern std::string TargetDrive;  // "A:" or "B:"
extern char BackupOption;        // '1'..'5'

// The BACKUP command line of a job: directory jobs add "\*.* ", whole-drive
// jobs "*.* ", then the target and the switches of the job's type.
std::string BackupCommandOf(const std::string& path, BackupType type, bool wholeDrive,
                            const std::string& targetDrive);

void RunAutomatedBackup();
void RunBackupJobs();
void DrawBackupRunFrame();
