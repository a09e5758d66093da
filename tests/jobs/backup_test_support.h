// Set-up shared by the automated-backup tests: a mapped C: for the end of the
// run and a BackupList of given paths. The recording command interpreter and
// the end of the run caught as its exit status come from tests/support.
#pragma once

#include <string>
#include <vector>

#include "jobs/backup_jobs.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/screen.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"
#include "tests/support/recording_interpreter.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

// The PC in its start state with C: mapped to a small floppy, the page
// colour on a cleared screen, no jobs, BackupList holding paths.
inline void StartBackupTest(const std::vector<std::string>& paths) {
  ResetEverything();
  MapDrive('C', FixtureImage("backup_shell_chars"));
  SelectDrive('C');
  TheScan.BackupList.Clear(1);
  for (const std::string& path : paths)
    TheScan.BackupList.AppendPath(path);
  TheScan.BackupCount = static_cast<int>(paths.size());
  SetColour(Colour::White, Colour::Blue);
  ClearScreen();
}
