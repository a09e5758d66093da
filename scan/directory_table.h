// The directory table: every mapped directory of the drive, grouped in
// branches under the first-level directories, and the list of directories
// that require backup. Paths are full cp437 paths with drive; only the root
// keeps its trailing backslash. Lists are indexed from 1 as the program
// counts them (entry 0 is unused).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The position of entry `number` in one of these lists (their counts are
// int, as the program counts them).
constexpr std::size_t ListIndex(int number) {
  return static_cast<std::size_t>(number);
}

// The first sizes of the first level and of a branch; both grow when a drive
// holds more, so that no directory is left out.
constexpr int FirstLevelCapacity = 500;  // root included
constexpr int BranchCapacity = 20;       // head and 19 below it

// Counts are 32-bit so that they never wrap on a large volume.
extern std::vector<std::string> FirstLevelBuffer;  // 1..500 and more, exists from program start
extern int FirstLevelCount;                        // entries used, root included
extern std::vector<std::string> FirstLevelList;    // 1..FirstLevelCount
// BranchTable[k][j]: slot j (1 = head) of branch k (1 = root, never expanded).
extern std::vector<std::vector<std::string>> BranchTable;
extern std::vector<int> BranchSize;  // 1..FirstLevelCount: directories below each head
extern int MappedCount;              // every mapped directory once, root included
// The directories that require backup, in the order of the search.
extern std::vector<std::string> BackupList;  // 1..MappedCount, entries 1..BackupCount used
extern int BackupCount;

// Sizes FirstLevelList, BranchTable and BranchSize from FirstLevelCount,
// copies the first level over, clears FirstLevelBuffer, MappedCount = FirstLevelCount.
void PrepareBranchTable();

// Stores path in the next slot of branch k (growing the branch past 20 slots
// when needed) and counts it in BranchSize and MappedCount.
void AddToBranch(int branch, const std::string& path);

// The table at program start: FirstLevelBuffer of 500 empty entries, nothing else.
void ResetDirectoryTable();
