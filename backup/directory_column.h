// What the two automated-backup windows share: the directory column (the
// directories that require backup, one a row from row 10, in the format of
// the paged listing), the status line, the whole-key poll and the quit prompt.
#pragma once

#include <string>

#include "platform/screen.h"

// The path without its drive letter and colon ("\UTIL\NEW" for "C:\UTIL\NEW").
std::string PathAfterDrive(const std::string& path);

// How many characters fit from column to the end of the row. A path longer
// than a row (deeper than DOS itself goes, but a FAT volume may hold it) is
// cut there, so that it never runs on into the next directory line, the
// window or the status line.
size_t RoomToRowEnd(int column);

// Row, column 1: drive letter and colon in white on blue, the rest in light
// cyan on blue, then a line end, the whole cut at column 80. Nothing else on
// the row is cleared.
void WriteDirectoryLine(int row, const std::string& path);

// BackupList entries first, first + 1, ... from row 10, at most 13 of them and
// none past BackupCount.
void ListBackupDirectories(int first);

// Row 24: the automated-backup status line, the rest of the row blank on blue.
void DrawBackupStatusLine();

// Polls until a key comes and returns it converted with ToUpper: one
// character, or a zero and the scan code for an extended key.
std::string PollWholeKey();

// The quit confirmation on row 18 from column: Beep, "Quit Keepsight II? ("
// and "): " in wordsColour on black with "Y/N" in keysColour on black, then
// the " Y " field in black on light grey with the cursor on the Y. Enter or
// "Y" hides the cursor and ends the run; "N" blanks the 34 columns from
// column in black on black and returns; any other character is answered by
// Beep.
void ConfirmQuit(int column, Colour wordsColour, Colour keysColour);
