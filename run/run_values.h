// The values of the whole run that every part of the program may read: where
// the run started, the root it maps, and how long mapping and search took;
// and what the progress row keeps between the paths it is handed. The program
// flow sets the run's values; the subsystems below it only read them. They
// are one value, TheRun, put back to its start by the program's reset
// (ResetProgramState).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/namespaces.h"

namespace stashfix::run {

// Where the cursor is left after a path on the progress row: just after it,
// or at the start of the next row (the first-level pass ends each name with a
// line end).
enum class ProgressCursor { AfterPath, NextRow };

// What the progress row (progress_row.h) has noted and not yet drawn: a path
// noted, as the progress directory and a name, or as its own text once the
// directory has changed; the tails of the longer paths noted before it.
struct NotedPath {
  bool InDirectory = false;
  std::string Name;
  std::string Text;
  ProgressCursor Cursor = ProgressCursor::AfterPath;
};
struct NotedTail {
  std::size_t Length = 0;  // of the whole path
  std::string Tail;        // its text after the cleared width
};
struct ProgressNotes {
  std::string Directory;
  bool Any = false;
  int Column = 0;  // ProgressColumn when the first of them was noted
  bool HasBase = false;
  NotedPath Base;  // its text is the part that stays on the screen
  std::vector<NotedTail> Tails;
  bool HasLast = false;
  NotedPath Last;
  int PathsSinceFrameLook = 0;
};

struct RunValues {
  char StartDrive = 'C';       // drive current at start, made current again by EndRun
  std::string SavedDirectory;  // current directory of the mapped drive before mapping
  std::string RootPath;        // its root, e.g. "C:\"
  float MapSeconds = 0;        // time of the second and deeper mapping passes
  float SearchSeconds = 0;     // time of the backup-needed search
  // The column the progress row's paths start in, set by the heading of each phase.
  int ProgressColumn = 20;
  ProgressNotes Progress;
};

extern RunValues TheRun;

}  // namespace stashfix::run
