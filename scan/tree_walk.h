// The walk of the drive's directory tree in three passes.
#pragma once

// The directories in the root: each entered to prove it is one, then sorted.
// A file without an extension among them fails with DosError 76.
void MapFirstLevel();
// The subdirectories of each first-level directory.
void MapSecondLevel();
// Everything deeper, branch by branch, breadth first.
void MapDeeperLevels();
