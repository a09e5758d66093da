// The walk of the drive's directory tree in three passes.
#pragma once

#include "platform/core/namespaces.h"

namespace stashfix::scan {

// The directories in the root: each entered to prove it can be, then
// sorted. Files without an extension in the root are passed over.
void MapFirstLevel();
// The subdirectories of each first-level directory.
void MapSecondLevel();
// Everything deeper, branch by branch, breadth first.
void MapDeeperLevels();

}  // namespace stashfix::scan
