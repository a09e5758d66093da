// The command interpreter of our DOS: one command line run, or a prompt that
// runs the lines typed until EXIT or the end of input.
#pragma once

#include <string_view>

#include "platform/core/namespaces.h"

namespace stashfix::dos {

// Runs one command line and returns its exit code (DOS's errorlevel): the
// command's own, or 1 for a command that does not exist or fails at once.
int RunDosCommand(std::string_view line);

// Shows the prompt ("C:\>", the current drive and directory) and runs each
// line typed until EXIT, the end of input or a stop. Returns the exit code of
// the last command run (0 when none ran).
int RunCommandPrompt();

// True once EXIT was run; the prompt then ends.
bool ExitRequested();
// Test hook: EXIT forgotten, RESTORE's choice of set back to the newest,
// no key prompts on diskette boxes.
void ResetInterpreter();

}  // namespace stashfix::dos
