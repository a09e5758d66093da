// The exit codes BACKUP and RESTORE end with, as DOS gives them.
#pragma once

#include "platform/core/namespaces.h"

namespace stashfix::dos {

constexpr int BackupDoneExit = 0;        // every file done
constexpr int BackupNoFilesExit = 1;     // no file found to do
constexpr int BackupNotAllDoneExit = 2;  // some files not done (could not be read or written)
constexpr int BackupStoppedExit = 3;     // stopped by Ctrl+C (or a stop signal)
constexpr int BackupErrorExit = 4;       // any other error

}  // namespace stashfix::dos
