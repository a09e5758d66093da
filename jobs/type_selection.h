// The per-directory choice of master, add-on or skip.
#pragma once

#include "platform/core/namespaces.h"

namespace stashfix::jobs {

void DrawBackupTypeWindow();
// Appends a job to BackupJobList for each directory given "1" or "2", or ends
// the run when the user confirms leaving.
void SelectBackupTypes();

}  // namespace stashfix::jobs
