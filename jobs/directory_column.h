// What the two automated-backup windows share: the directory column (the
// directories that require backup, one a row from row 10, in the format of
// the paged listing), the status line and the quit prompt.
#pragma once

#include "platform/core/namespaces.h"
#include "platform/pc/screen.h"

namespace stashfix::jobs {

// BackupList entries first, first + 1, ... from row 10 as directory lines, at
// most 13 of them and none past BackupCount.
void ListBackupDirectories(int first);

// Row 24: the automated-backup status line, the rest of the row blank on blue.
void DrawBackupStatusLine();

// The quit confirmation on row 18 from column: Beep, "Quit Keepsight II? ("
// and "): " in wordsColour on black with "Y/N" in keysColour on black, then
// the " Y " field in black on light grey with the cursor on the Y. Enter or
// "Y" hides the cursor and ends the run; "N" blanks the 34 columns from
// column in black on black and returns; any other character is answered by
// Beep.
void ConfirmQuit(int column, Colour wordsColour, Colour keysColour);

}  // namespace stashfix::jobs
