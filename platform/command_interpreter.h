// The command interpreter named by COMSPEC.
#pragma once

#include <string_view>

// Runs COMSPEC with the two arguments "/C" and commandLine (cp437, handed on
// as UTF-8), directly, with no shell between; the terminal is the
// interpreter's while it runs and the screen is restored afterwards. Its exit
// status is not used. Throws DosError when COMSPEC is not set or cannot be started.
void RunCommandLine(std::string_view commandLine);
