// The report on LPT1.
#pragma once

#include "platform/core/namespaces.h"

namespace stashfix::report {

// Prints the report and ends the run through EndRun (or the printer handler's ends).
[[noreturn]] void PrintBackupReport();

}  // namespace stashfix::report
