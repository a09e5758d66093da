// The values of the whole run that every part of the program may read: where
// the run started, the root it maps, and how long mapping and search took.
// The program flow sets them; the subsystems below it only read them.
#pragma once

#include <string>

#include "platform/core/namespaces.h"

namespace stashfix::run {

extern char StartDrive;             // drive current at start, made current again by EndRun
extern std::string SavedDirectory;  // current directory of the mapped drive before mapping
extern std::string RootPath;        // its root, e.g. "C:\"
extern float MapSeconds;            // time of the second and deeper mapping passes
extern float SearchSeconds;         // time of the backup-needed search

// The values of a run that has not started (tests run several programs in one process).
void ResetRunValues();

}  // namespace stashfix::run
