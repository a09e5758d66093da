#include "jobs/job_list.h"

std::vector<BackupJob> BackupJobList;
int JobCount = 0;
std::string TargetDrive;
BackupOption ChosenBackupOption = BackupOption::None;

void ResetBackupJobs() {
  BackupJobList.clear();
  JobCount = 0;
  TargetDrive.clear();
  ChosenBackupOption = BackupOption::None;
}
