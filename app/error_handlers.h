// Which handler takes an error in each stretch of the run, and the
// disk-error box.
#pragma once

#include <string>
#include "platform/core/dos_error.h"
#include "platform/core/namespaces.h"

namespace stashfix::app {

void InstallDiskErrorHandler();
void RemoveErrorHandler();
// Alarm, title screen, the error box and the hint; ends the run with status 1
// without restoring any drive or directory, and a line for standard error
// that names the drive being mapped and the error.
[[noreturn]] void DiskErrorHandler(const DosError& error);
// An error in a stretch without a handler: after the tones, a one-line report
// (number, message, place) on a new line in light grey on black. Returns; the
// caller ends the run with status 1.
void ReportUnhandledError(const DosError& error);
// The report's text: "Error 76: Path not found in ChangeDirectory C:\X".
std::string ErrorReportText(const DosError& error);

}  // namespace stashfix::app
