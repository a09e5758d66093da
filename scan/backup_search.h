// The search of every mapped directory for a file changed since the last backup.
#pragma once

#include "platform/core/namespaces.h"

namespace stashfix::scan {

// Fills BackupList and BackupCount; shows progress on row 3.
void SearchBackupNeeded();

}  // namespace stashfix::scan
