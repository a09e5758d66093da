// The progress row of the mapping passes and the search.
//
// The paths are written to the screen only when what they leave there is to
// be seen. Until then they are noted in three parts, which together give the
// screen exactly as writing each path at once would have left it:
// - Base: the last path long enough to scroll the screen three rows or more,
//   which leaves nothing of the screen before it: the last rows of its text
//   and blank rows;
// - Tails: of the paths written since that are longer than the cleared
//   width, the part after that width, for each one that no later path as
//   long covers (so their lengths fall from the oldest to the newest);
// - Last: the path written last, over the blanked width.
// A path that scrolls the screen one or two rows keeps part of the screen
// before it in the rows it leaves standing: it is written at once, after
// what is noted is drawn.
#include "run/progress_row.h"

#include <cstddef>
#include <string>
#include <vector>

#include "platform/pc/screen.h"
#include "run/run_values.h"

namespace stashfix::run {

namespace {

// The width that a path is cleared over before it is written: a shorter
// path leaves nothing of a longer one behind.
constexpr std::size_t ClearedWidth = 50;
constexpr std::size_t ScreenCells = ScreenRows * ScreenColumns;
constexpr std::size_t RowCells = ScreenColumns;
// A path shown this many times without a look at the clock draws a frame
// when one is due.
constexpr int PathsBetweenFrameLooks = 32;

// The cell index (row * 80 + column, from 0) where the paths start.
std::size_t StartCell(int column) {
  return static_cast<std::size_t>(ProgressRow - 1) * RowCells +
         static_cast<std::size_t>(column - 1);
}

void MoveCursorToCell(std::size_t cell) {
  MoveCursor(static_cast<int>(cell / RowCells) + 1, static_cast<int>(cell % RowCells) + 1);
}

std::string_view Separator() {
  return !TheRun.Progress.Directory.empty() && TheRun.Progress.Directory.back() == '\\' ? "" : "\\";
}

std::size_t PathLength(std::string_view name) {
  return TheRun.Progress.Directory.size() + Separator().size() + name.size();
}

// The path's characters from `from` on.
std::string PathTextFrom(std::string_view name, std::size_t from) {
  std::string text;
  text.reserve(PathLength(name) - std::min(from, PathLength(name)));
  const std::string_view separator = Separator();
  for (const std::string_view part :
       {std::string_view(TheRun.Progress.Directory), separator, name}) {
    if (from >= part.size()) {
      from -= part.size();
      continue;
    }
    text.append(part.substr(from));
    from = 0;
  }
  return text;
}

// How writing a path of length from the start cell scrolls the screen.
struct PathScrolls {
  std::size_t ByText = 0;  // rows scrolled while its text is written
  bool ByLineEnd = false;  // one more by the line end after it
};

PathScrolls ScrollsOf(std::size_t start, std::size_t length, ProgressCursor cursor) {
  PathScrolls scrolls;
  const std::size_t end = start + length;
  if (end >= ScreenCells)
    scrolls.ByText = (end - ScreenCells) / RowCells + 1;
  const std::size_t cursorCell = end - scrolls.ByText * RowCells;
  scrolls.ByLineEnd = cursor == ProgressCursor::NextRow && cursorCell / RowCells == ScreenRows - 1;
  return scrolls;
}

void FinishPath(ProgressCursor cursor) {
  if (cursor == ProgressCursor::NextRow)
    EndLine();
}

// A noted path that named the progress directory keeps its own text, so that
// the directory can change.
void KeepOwnText(NotedPath& path, std::size_t from) {
  if (!path.InDirectory)
    return;
  path.Text = PathTextFrom(path.Name, from);
  path.InDirectory = false;
}

std::size_t BaseTextStart() {
  const std::size_t start = StartCell(TheRun.Progress.Column);
  const std::size_t length = PathLength(TheRun.Progress.Base.Name);
  return ScrollsOf(start, length, TheRun.Progress.Base.Cursor).ByText * RowCells - start;
}

void ForgetNotes() {
  TheRun.Progress.Any = false;
  TheRun.Progress.HasBase = false;
  TheRun.Progress.Base = NotedPath{};
  TheRun.Progress.Tails.clear();
  TheRun.Progress.HasLast = false;
  TheRun.Progress.Last = NotedPath{};
}

// Writes a path at once, as the row always did.
void WritePath(std::string_view text, ProgressCursor cursor) {
  static const std::string clearedWidth(ClearedWidth, ' ');
  MoveCursor(ProgressRow, TheRun.ProgressColumn);
  WriteText(clearedWidth);
  MoveCursor(ProgressRow, TheRun.ProgressColumn);
  WriteText(text);
  FinishPath(cursor);
}

}  // namespace

void SetProgressDirectory(std::string_view directory) {
  if (TheRun.Progress.HasBase && TheRun.Progress.Base.InDirectory)
    KeepOwnText(TheRun.Progress.Base, BaseTextStart());
  if (TheRun.Progress.HasLast)
    KeepOwnText(TheRun.Progress.Last, 0);
  TheRun.Progress.Directory.assign(directory);
}

void ShowProgressEntry(std::string_view name, ProgressCursor cursor) {
  if (TheRun.Progress.Any && TheRun.Progress.Column != TheRun.ProgressColumn)
    DrawProgress();
  const std::size_t start = StartCell(TheRun.ProgressColumn);
  const std::size_t length = PathLength(name);
  const PathScrolls scrolls = ScrollsOf(start, length, cursor);
  if (scrolls.ByText == 0 && !scrolls.ByLineEnd) {
    // Every longer tail noted before stays; the shorter ones it covers go.
    while (!TheRun.Progress.Tails.empty() && TheRun.Progress.Tails.back().Length <= length)
      TheRun.Progress.Tails.pop_back();
    if (length > ClearedWidth)
      TheRun.Progress.Tails.push_back(NotedTail{length, PathTextFrom(name, ClearedWidth)});
    TheRun.Progress.Last.InDirectory = true;
    TheRun.Progress.Last.Name.assign(name);
    TheRun.Progress.Last.Cursor = cursor;
    TheRun.Progress.HasLast = true;
  } else if (scrolls.ByText * RowCells >= start) {
    // Scrolled past every row the screen held before it: it alone counts.
    ForgetNotes();
    TheRun.Progress.Base.InDirectory = true;
    TheRun.Progress.Base.Name.assign(name);
    TheRun.Progress.Base.Cursor = cursor;
    TheRun.Progress.HasBase = true;
  } else {
    DrawProgress();
    WritePath(PathTextFrom(name, 0), cursor);
    return;
  }
  if (!TheRun.Progress.Any) {
    TheRun.Progress.Any = true;
    TheRun.Progress.Column = TheRun.ProgressColumn;
  }
  if (++TheRun.Progress.PathsSinceFrameLook >= PathsBetweenFrameLooks) {
    TheRun.Progress.PathsSinceFrameLook = 0;
    if (ScreenFrameDue())
      DrawProgress();
  }
}

void DrawProgress() {
  if (!TheRun.Progress.Any)
    return;
  const int savedColumn = TheRun.ProgressColumn;
  TheRun.ProgressColumn = TheRun.Progress.Column;
  const std::size_t start = StartCell(TheRun.Progress.Column);
  if (TheRun.Progress.HasBase) {
    // Every cell of the screen is the text's or a blank of a row scrolled in.
    ClearScreen();
    WriteText(TheRun.Progress.Base.InDirectory
                  ? PathTextFrom(TheRun.Progress.Base.Name, BaseTextStart())
                  : TheRun.Progress.Base.Text);
    FinishPath(TheRun.Progress.Base.Cursor);
  }
  for (const NotedTail& tail : TheRun.Progress.Tails) {
    MoveCursorToCell(start + ClearedWidth);
    WriteText(tail.Tail);
  }
  if (TheRun.Progress.HasLast) {
    WritePath(TheRun.Progress.Last.InDirectory ? PathTextFrom(TheRun.Progress.Last.Name, 0)
                                               : TheRun.Progress.Last.Text,
              TheRun.Progress.Last.Cursor);
  }
  TheRun.ProgressColumn = savedColumn;
  ForgetNotes();
}

bool PathsFitTheClearedWidth(std::size_t directoryLength) {
  constexpr std::size_t longestName = 12;  // 8 + "." + 3
  return directoryLength + 1 + longestName <= ClearedWidth;
}

bool ProgressFrameDue() {
  return ScreenFrameDue();
}

}  // namespace stashfix::run
