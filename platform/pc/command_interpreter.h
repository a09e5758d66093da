// The command interpreter named by COMSPEC.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/namespaces.h"

namespace stashfix::pc {

// How the interpreter ended: its exit code (0-255), or the signal that
// ended it; neither is known when the system reaped it for us.
struct CommandEnd {
  int ExitCode = 0;
  int Signal = 0;     // 1-64 when a signal ended it (ExitCode is then 0)
  bool Known = true;  // false when its end could not be learnt
};

// Runs COMSPEC with the two arguments "/C" and commandLine (cp437, handed on
// as UTF-8), directly, with no shell between; the terminal is the
// interpreter's while it runs and the screen is restored afterwards. Returns
// how it ended. Its environment is ours with the drive table of the
// drives mapped now (drive_table.h: DriveTableVariable) and the screen's
// current colour (console.h: ConsoleColourVariable). Ctrl+C and Ctrl+\ are
// the interpreter's while it runs; SIGTERM and SIGHUP are passed on to it,
// it has three seconds to end before it is killed, and then the run ends
// (ProgramEnd{130}). The locks this program holds on its drives' files are
// given up while the interpreter runs (host_locks.h), so that our DOS can
// take its own, and taken back afterwards. Throws DosError when COMSPEC is
// not set or cannot be started.
CommandEnd RunCommandLine(std::string_view commandLine);

// "" when COMSPEC names a program that can be started, else why not
// ("COMSPEC is not set", "COMSPEC=/x: No such file or directory"). Looks,
// starts nothing.
std::string CommandInterpreterProblem();

// Whether the interpreter is handed the screen's colour (ConsoleColourVariable):
// yes (the default) while it writes on the screen it is handed; a run that
// shows no screen hands none, so that its output is in the terminal's own
// colours.
void HandScreenColour(bool hand);

}  // namespace stashfix::pc
