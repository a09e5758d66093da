// The report on LPT1.
#pragma once

// Prints the report and ends the run through EndRun (or the printer handler's ends).
[[noreturn]] void PrintBackupReport();
