// The normal end of the run, reached from the main menu, the printed report
// and the automated backups alike.
#pragma once

#include "platform/core/namespaces.h"

namespace stashfix::run {

// Starting drive current again, title screen, one blank; ends the run with
// status 0 by throwing ProgramEnd.
[[noreturn]] void EndRun();

}  // namespace stashfix::run
