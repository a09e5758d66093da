// BACKUP: the files of a source directory (and with /S those below it)
// written as a DOS backup set onto the diskettes of a diskette drive, each
// file's archive bit cleared once the whole of it is on the diskettes.
#pragma once

#include <cstdint>

#include "dos/shell/command_text.h"
#include "platform/core/namespaces.h"

namespace stashfix::dos {

// BACKUP source target [/S] [/M] [/A] [/F[:size]] [/D:date] [/T:time] [/L[:file]].
// Exit codes: 0 done, 1 no files were found to back up, 2 some files could
// not be backed up, 3 stopped by Ctrl+C (or a stop, or the end of input at a
// key prompt), 4 any other error.
int RunBackup(const CommandWords& words);

}  // namespace stashfix::dos
