// Placeholder until the printed report lands.
#include "report/printed_report.h"
#include "app/program_flow.h"
void PrintBackupReport() { EndRun(); }
