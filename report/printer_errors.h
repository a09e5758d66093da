// The printing status line and the handling of printer failures.
#pragma once

#include "platform/core/namespaces.h"

namespace stashfix::report {

void ShowPrintingStatus();
// Returns only when the user chose to repeat the failed print step; otherwise
// ends the run (EndRun after Esc, the hardware-problem end for other codes).
void HandlePrinterError(int errorCode);

}  // namespace stashfix::report
