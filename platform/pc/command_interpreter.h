// The command interpreter named by COMSPEC.
#pragma once

#include <string_view>

// Runs COMSPEC with the two arguments "/C" and commandLine (cp437, handed on
// as UTF-8), directly, with no shell between; the terminal is the
// interpreter's while it runs and the screen is restored afterwards. Its exit
// status is not used. Its environment is ours with the drive table of the
// drives mapped now (drive_table.h: DriveTableVariable) and the screen's
// current colour (console.h: ConsoleColourVariable). Ctrl+C and Ctrl+\ are
// the interpreter's while it runs; SIGTERM and SIGHUP are passed on to it,
// it has three seconds to end before it is killed, and then the run ends
// (ProgramEnd{130}). The locks this program holds on its drives' files are
// given up while the interpreter runs (host_locks.h), so that our DOS can
// take its own, and taken back afterwards. Throws DosError when COMSPEC is
// not set or cannot be started.
void RunCommandLine(std::string_view commandLine);
