// Placeholder until the error regime lands.
#include "app/error_handlers.h"
bool DiskErrorHandlerInstalled = false;
void InstallDiskErrorHandler() {}
void RemoveErrorHandler() {}
void DiskErrorHandler() { throw ProgramEnd{1, {}}; }
void ReportUnhandledError(const DosError&) {}
