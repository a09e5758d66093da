// The walk of the drive's directory tree in three passes.
#pragma once

#include <string>

// The directories in the root: each entered to prove it is one, then sorted.
// Ends by switching error trapping off.
void MapFirstLevel();
// The subdirectories of each first-level directory.
void MapSecondLevel();
// Everything deeper, branch by branch, breadth first.
void MapDeeperLevels();

// At most this many names of one listing are looked at by the second and
// deeper passes; further entries of that directory are not mapped.
constexpr int MapListingLimit = 1001;

// Row 3 from ProgressColumn: 50 blanks, then text there, in the colours in
// force; the cursor is left after the text.
void ShowProgressText(const std::string& text);
