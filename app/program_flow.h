// The program's one flow from start to end, its main menu and its end.
#pragma once

#include <string>

#include "app/app_values.h"
#include "platform/core/namespaces.h"

namespace stashfix::app {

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

// Puts every layer's value (TheApp, TheRun, TheScan, TheReport, TheJobs) back
// to its start, the report file a run left open discarded: tests and
// benchmarks run several programs in one process.
void ResetProgramState();

}  // namespace stashfix::app
