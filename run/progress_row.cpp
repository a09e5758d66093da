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

namespace stashfix::run {

int ProgressColumn = 20;

namespace {

// The width that a path is cleared over before it is written: a shorter
// path leaves nothing of a longer one behind.
constexpr std::size_t ClearedWidth = 50;
constexpr std::size_t ScreenCells = ScreenRows * ScreenColumns;
constexpr std::size_t RowCells = ScreenColumns;
// A path shown this many times without a look at the clock draws a frame
// when one is due.
constexpr int PathsBetweenFrameLooks = 32;

// A path noted, as the progress directory and a name, or as its own text
// once the directory has changed.
struct NotedPath {
  bool InDirectory = false;
  std::string Name;
  std::string Text;
  ProgressCursor Cursor = ProgressCursor::AfterPath;
};

struct NotedTail {
  std::size_t Length = 0;  // of the whole path
  std::string Tail;        // its text after ClearedWidth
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

ProgressNotes Notes;

// The cell index (row * 80 + column, from 0) where the paths start.
std::size_t StartCell(int column) {
  return static_cast<std::size_t>(ProgressRow - 1) * RowCells +
         static_cast<std::size_t>(column - 1);
}

void MoveCursorToCell(std::size_t cell) {
  MoveCursor(static_cast<int>(cell / RowCells) + 1, static_cast<int>(cell % RowCells) + 1);
}

std::string_view Separator() {
  return !Notes.Directory.empty() && Notes.Directory.back() == '\\' ? "" : "\\";
}

std::size_t PathLength(std::string_view name) {
  return Notes.Directory.size() + Separator().size() + name.size();
}

// The path's characters from `from` on.
std::string PathTextFrom(std::string_view name, std::size_t from) {
  std::string text;
  text.reserve(PathLength(name) - std::min(from, PathLength(name)));
  const std::string_view separator = Separator();
  for (const std::string_view part : {std::string_view(Notes.Directory), separator, name}) {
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
  const std::size_t start = StartCell(Notes.Column);
  const std::size_t length = PathLength(Notes.Base.Name);
  return ScrollsOf(start, length, Notes.Base.Cursor).ByText * RowCells - start;
}

void ForgetNotes() {
  Notes.Any = false;
  Notes.HasBase = false;
  Notes.Base = NotedPath{};
  Notes.Tails.clear();
  Notes.HasLast = false;
  Notes.Last = NotedPath{};
}

// Writes a path at once, as the row always did.
void WritePath(std::string_view text, ProgressCursor cursor) {
  static const std::string clearedWidth(ClearedWidth, ' ');
  MoveCursor(ProgressRow, ProgressColumn);
  WriteText(clearedWidth);
  MoveCursor(ProgressRow, ProgressColumn);
  WriteText(text);
  FinishPath(cursor);
}

}  // namespace

void SetProgressDirectory(std::string_view directory) {
  if (Notes.HasBase && Notes.Base.InDirectory)
    KeepOwnText(Notes.Base, BaseTextStart());
  if (Notes.HasLast)
    KeepOwnText(Notes.Last, 0);
  Notes.Directory.assign(directory);
}

void ShowProgressEntry(std::string_view name, ProgressCursor cursor) {
  if (Notes.Any && Notes.Column != ProgressColumn)
    DrawProgress();
  const std::size_t start = StartCell(ProgressColumn);
  const std::size_t length = PathLength(name);
  const PathScrolls scrolls = ScrollsOf(start, length, cursor);
  if (scrolls.ByText == 0 && !scrolls.ByLineEnd) {
    // Every longer tail noted before stays; the shorter ones it covers go.
    while (!Notes.Tails.empty() && Notes.Tails.back().Length <= length)
      Notes.Tails.pop_back();
    if (length > ClearedWidth)
      Notes.Tails.push_back(NotedTail{length, PathTextFrom(name, ClearedWidth)});
    Notes.Last.InDirectory = true;
    Notes.Last.Name.assign(name);
    Notes.Last.Cursor = cursor;
    Notes.HasLast = true;
  } else if (scrolls.ByText * RowCells >= start) {
    // Scrolled past every row the screen held before it: it alone counts.
    ForgetNotes();
    Notes.Base.InDirectory = true;
    Notes.Base.Name.assign(name);
    Notes.Base.Cursor = cursor;
    Notes.HasBase = true;
  } else {
    DrawProgress();
    WritePath(PathTextFrom(name, 0), cursor);
    return;
  }
  if (!Notes.Any) {
    Notes.Any = true;
    Notes.Column = ProgressColumn;
  }
  if (++Notes.PathsSinceFrameLook >= PathsBetweenFrameLooks) {
    Notes.PathsSinceFrameLook = 0;
    if (ScreenFrameDue())
      DrawProgress();
  }
}

void DrawProgress() {
  if (!Notes.Any)
    return;
  const int savedColumn = ProgressColumn;
  ProgressColumn = Notes.Column;
  const std::size_t start = StartCell(Notes.Column);
  if (Notes.HasBase) {
    // Every cell of the screen is the text's or a blank of a row scrolled in.
    ClearScreen();
    WriteText(Notes.Base.InDirectory ? PathTextFrom(Notes.Base.Name, BaseTextStart())
                                     : Notes.Base.Text);
    FinishPath(Notes.Base.Cursor);
  }
  for (const NotedTail& tail : Notes.Tails) {
    MoveCursorToCell(start + ClearedWidth);
    WriteText(tail.Tail);
  }
  if (Notes.HasLast) {
    WritePath(Notes.Last.InDirectory ? PathTextFrom(Notes.Last.Name, 0) : Notes.Last.Text,
              Notes.Last.Cursor);
  }
  ProgressColumn = savedColumn;
  ForgetNotes();
}

bool PathsFitTheClearedWidth(std::size_t directoryLength) {
  constexpr std::size_t longestName = 12;  // 8 + "." + 3
  return directoryLength + 1 + longestName <= ClearedWidth;
}

bool ProgressFrameDue() {
  return ScreenFrameDue();
}

void ResetProgressRow() {
  ForgetNotes();
  Notes.Directory.clear();
  Notes.PathsSinceFrameLook = 0;
  ProgressColumn = 20;
}

}  // namespace stashfix::run
