// The program's one flow from start to end, its main menu and its end.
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

// Set from the command line before the run.
extern RunMode ChosenRunMode;

// The status of a check that found a directory requiring backup (and of a
// --fail-if-changed run that did).
constexpr int ChangedExitStatus = 3;

// The one line a check gives for standard output once the search has ended:
// "C: 19 of 41 directories require backup (46.3%)", or "C: all 41
// directories are current"; "" before the search has ended. When files
// whose attribute byte is exactly 0x20 lie where the search does not look
// (the root's own, those of directories the mapping passes over), it ends
// "(and 2 changed files where the search does not look: see --report)".
std::string CheckSummaryText();

// Seconds since midnight from the BIOS tick count, one tick resolution.
float ReadClockSeconds();

// The whole run, start-up to end; never returns (ends by throwing ProgramEnd).
[[noreturn]] void RunProgram();
// Menu line on row 24, a valid key, the chosen action; never returns.
[[noreturn]] void ShowMainMenu();

// Puts every program-wide value of the run back to its start state (tests
// run several programs in one process).
void ResetProgramState();

}  // namespace stashfix::app
