// Shared steps of the scan tests: a fixture drive made current and mapped
// by the three passes, the table read back as plain lists.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// Maps fixture `name` as drive C:, current, and sets the values the program
// flow sets before the first pass (saved directory, root, progress column).
void PrepareDrive(std::string_view name, const std::string& startDirectory = "C:\\");
// As PrepareDrive, over a copy of the fixture in which the one directory
// entry named paddedName (blank-padded 8 + 3) is renamed to newPaddedName.
void PrepareRenamedDrive(std::string_view name, std::string_view paddedName,
                         std::string_view newPaddedName);
// As PrepareDrive, over an image held in memory.
void PrepareDriveFromBytes(std::string bytes);
// The three passes and the table set-up between them.
void MapWholeDrive();
// Slots 1 to BranchSize(k) + 1 of branch k.
std::vector<std::string> BranchOf(int k);
// The branch whose head is path; 0 when none.
int BranchNumberOf(const std::string& path);
// Entries 1..count of a list indexed from 1.
std::vector<std::string> UsedEntries(const std::vector<std::string>& list, int count);
// The invariants of the finished table.
::testing::AssertionResult TableIsConsistent();
