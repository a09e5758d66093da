// The program's one flow from start to end, its main menu and its end.
#pragma once

// Seconds since midnight from the BIOS tick count, one tick resolution.
float ReadClockSeconds();

// The whole run, start-up to end; never returns (ends by throwing ProgramEnd).
[[noreturn]] void RunProgram();
// Menu line on row 24, a valid key, the chosen action; never returns.
[[noreturn]] void ShowMainMenu();

// Puts every program-wide value of the run back to its start state (tests
// run several programs in one process).
void ResetProgramState();
