// The program's one flow from start to end, its main menu and its end.
#pragma once

#include <string>

// Program-wide values of the run.
extern char StartDrive;             // drive current at start, made current again by EndRun
extern std::string SavedDirectory;  // current directory of the mapped drive before mapping
extern std::string RootPath;        // its root, e.g. "C:\"
extern int ProgressColumn;          // row-3 column of the progress names
extern float MapSeconds;            // time of the second and deeper mapping passes
extern float SearchSeconds;         // time of the backup-needed search

// Seconds since midnight from the BIOS tick count, one tick resolution.
float ReadClockSeconds();

// The whole run, start-up to end; never returns (ends by throwing ProgramEnd).
[[noreturn]] void RunProgram();
// Menu line on row 24, a valid key, the chosen action; never returns.
[[noreturn]] void ShowMainMenu();
// Starting drive current again, title screen, one blank; ends the run (status 0).
[[noreturn]] void EndRun();

// Puts every program-wide value of the run back to its start state (tests
// run several programs in one process).
void ResetProgramState();
