// Row 3 while the drive is mapped and searched: the heading of the phase,
// then the path being looked at, from TheRun.ProgressColumn on. The walk and the
// search hand each path here and never position or write the row themselves.
//
// Each path shown is as if written when it is handed over: 50 blanks from
// TheRun.ProgressColumn, then the path there (a long one running on into the rows
// below, and past row 25 scrolling the screen, as any text does). What the
// screen shows of them is put on it when a frame is due, when DrawProgress is
// called (at the end of each pass, and before an error is reported) and
// before a path whose writing would depend on the screen as it stands; in
// between, a path costs only a note of its name.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/core/namespaces.h"
#include "run/run_values.h"

namespace stashfix::run {

constexpr int ProgressRow = 3;

// The directory whose entries are shown next: a full path with drive.
void SetProgressDirectory(std::string_view directory);
// Shows the progress directory, a backslash (none after a directory that
// ends with one, as the root does) and name, in the colours in force, the
// cursor left as `cursor` says.
void ShowProgressEntry(std::string_view name, ProgressCursor cursor = ProgressCursor::AfterPath);
// Puts on the screen what the paths shown so far have left there.
void DrawProgress();
// True when every path shown in a directory whose path is this long (the
// directory, a backslash and a DOS name of up to twelve characters) stays in
// the width cleared before it: what such a path leaves on the row, the next
// path shown covers whole.
bool PathsFitTheClearedWidth(std::size_t directoryLength);
// True when the screen would show a change at once (ScreenFrameDue): a pass
// that keeps back what it would show (the search) shows it then.
bool ProgressFrameDue();

}  // namespace stashfix::run
