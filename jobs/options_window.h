// The window that chooses the kind of automated backup and the target drive.
#pragma once

#include "platform/core/namespaces.h"

namespace stashfix::jobs {

constexpr int WindowLeft = 40;

// Sets ChosenBackupOption and TargetDrive, or ends the run when the user
// confirms leaving.
void ShowBackupOptionsWindow();

}  // namespace stashfix::jobs
