// The progress row of the mapping passes and the search.
#include "run/progress_row.h"

#include "platform/screen.h"

int ProgressColumn = 20;

namespace {

// The width that a path is cleared over before it is written: a shorter
// path leaves nothing of a longer one behind.
constexpr int ClearedWidth = 50;

}  // namespace

void ShowProgress(const std::string& path, ProgressCursor cursor) {
  // Made once: the walk and the search show a path for every entry they look at.
  static const std::string clearedPath = Blanks(ClearedWidth);
  MoveCursor(ProgressRow, ProgressColumn);
  WriteText(clearedPath);
  MoveCursor(ProgressRow, ProgressColumn);
  WriteText(path);
  if (cursor == ProgressCursor::NextRow)
    EndLine();
}

void ResetProgressRow() {
  ProgressColumn = 20;
}
