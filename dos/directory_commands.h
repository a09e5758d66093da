// The commands that show and change directories and entries: CD (CHDIR).
#pragma once

#include "dos/command_text.h"

// CD: without an argument shows the current directory of the current drive
// ("C:\UTIL"), with only a drive ("A:") that drive's; with a path makes it
// that drive's current directory ("Invalid directory" when it is none).
int RunChangeDirectory(const CommandWords& words);
