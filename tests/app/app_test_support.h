// Shared steps of the program-flow tests: screens the run ends with, and
// fixture images damaged byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// The arguments of a run over these drives ("C=NAME" pairs of letter and
// fixture) with keys typed ahead and the command tail.
std::vector<std::string> RunArguments(const std::vector<std::string>& drives,
                                      const std::string& keys, const std::string& tail = "");

// A copy of fixture `name` in a scratch folder where the directory entry
// whose blank-padded 8 + 3 name is paddedName and which is a directory has
// its first cluster set to firstCluster. Returns the copy's path.
std::string DamagedCopy(std::string_view name, std::string_view paddedName, unsigned firstCluster);
// The first cluster of that directory entry in fixture `name`.
unsigned FirstClusterOf(std::string_view name, std::string_view paddedName);

// The screen the end of the run leaves: the title bar on row 1, a blank
// page in 15 on 1 below it.
::testing::AssertionResult ShowsOnlyTheTitleScreen();
// The disk-error box on rows 3 to 5 and its hint on rows 7 and 8.
::testing::AssertionResult ShowsTheDiskErrorBox();

// Every cell of the screen (character and attribute), for comparisons.
std::vector<std::string> ScreenCells();
