// Placeholder until the printer errors land.
#include "report/printer_errors.h"
void ShowPrintingStatus() {}
void HandlePrinterError(int) {}
