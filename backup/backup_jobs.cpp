// Placeholder until the backup jobs land.
#include "backup/backup_jobs.h"
std::vector<BackupJob> BackupJobList;
int JobCount = 0;
std::string TargetDrive;
char BackupOption = 0;
std::string BackupCommandOf(const std::string&, BackupType, bool, const std::string&) { return {}; }
void RunAutomatedBackup() {}
void RunBackupJobs() {}
void DrawBackupRunFrame() {}
