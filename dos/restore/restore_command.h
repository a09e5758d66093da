// RESTORE: the files of a backup set written back to the directories they
// were backed up from, diskette after diskette in the order of the set's
// numbers, each diskette checked before anything is written from it.
#pragma once

#include "dos/shell/command_text.h"
#include "platform/core/namespaces.h"

namespace stashfix::dos {

// RESTORE source: target:[path][pattern] [/S] [/P] [/M] [/N] [/B:date]
// [/A:date] [/L:time] [/E:time] [/D]. From a diskette box it takes the set
// ChosenBackupSet names (the newest by default). Returns 0 when done, 1
// when no file was found to restore, 2 when some could not be restored, 3
// when stopped by Ctrl+C (or a stop, or the end of input at a key prompt),
// 4 for any other error.
int RunRestore(const CommandWords& words);

}  // namespace stashfix::dos
