// Row 3 while the drive is mapped and searched: the heading of the phase,
// then the path being looked at, from ProgressColumn on. The walk and the
// search hand each path here and never position or write the row themselves.
#pragma once

#include <string>

constexpr int ProgressRow = 3;

// The column the paths start in, set by the heading of each phase.
extern int ProgressColumn;

// Where the cursor is left after a path: just after it, or at the start of
// the next row (the first-level pass ends each name with a line end).
enum class ProgressCursor { AfterPath, NextRow };

// Row 3 from ProgressColumn: 50 blanks, then path there, in the colours in
// force; the cursor is left as `cursor` says.
void ShowProgress(const std::string& path, ProgressCursor cursor = ProgressCursor::AfterPath);

// ProgressColumn as it is before any heading.
void ResetProgressRow();
