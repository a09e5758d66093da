// Shared set-up of the report tests: the directory table's lists filled
// directly, as the search would leave them.
#pragma once

#include <string>
#include <vector>

#include "platform/dos_error.h"

// BackupList = paths (entries 1..n), BackupCount = n, MappedCount = mappedCount.
void SetBackupDirectories(const std::vector<std::string>& paths, int mappedCount);
// count paths "C:\DIR001", "C:\DIR002", ...
std::vector<std::string> NumberedPaths(int count);

// Runs a step that may end the run; the ProgramEnd's exit status, or -1 when
// the step returned.
template <typename Step>
int ExitStatusOf(Step step) {
  try {
    step();
  } catch (const ProgramEnd& end) {
    return end.ExitStatus;
  }
  return -1;
}
