// What the program's flow keeps for the run, as one value, TheApp: what the
// run does once the search has ended, which handler takes an error, and
// whether the search has ended. ResetProgramState (program_flow.h) puts it
// back to its start, with every other layer's value.
#pragma once

#include <string>

#include "jobs/job_list.h"
#include "platform/core/namespaces.h"

namespace stashfix::app {

// What the run does once the search has ended: the screens (statistics,
// listing, main menu), or, with no screen and no key, a check that ends the
// run, or the automated backup of an option.
enum class RunKind { Screens, Check, Backup };

struct RunMode {
  RunKind Kind = RunKind::Screens;
  BackupOption Option = BackupOption::None;  // with Backup: 2 to 5
  std::string Target = "A:";                 // with Backup: "A:" or "B:"
};

struct AppValues {
  // Set from the command line before the run.
  RunMode ChosenRunMode;
  // True from InstallDiskErrorHandler to RemoveErrorHandler: a DosError that
  // reaches the start-up stretch's catch goes to DiskErrorHandler.
  bool DiskErrorHandlerInstalled = false;
  // True once the search has ended: the counts are the run's answer.
  bool SearchEnded = false;
};

extern AppValues TheApp;

}  // namespace stashfix::app
