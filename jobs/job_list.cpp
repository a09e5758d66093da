#include "jobs/job_list.h"

namespace stashfix::jobs {

std::vector<BackupJob> BackupJobList;
int JobCount = 0;
std::vector<JobResult> JobResults;
std::string TargetDrive;
BackupOption ChosenBackupOption = BackupOption::None;

void ResetBackupJobs() {
  BackupJobList.clear();
  JobCount = 0;
  JobResults.clear();
  TargetDrive.clear();
  ChosenBackupOption = BackupOption::None;
}

}  // namespace stashfix::jobs
