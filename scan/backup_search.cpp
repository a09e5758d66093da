// The search of every mapped directory but the root for an ordinary file
// whose attribute byte is exactly 0x20 (changed since the last backup, no
// other bit). A directory is settled by its first such file.
//
// The progress row shows each file examined as the directory's path, a
// backslash and the file's name. Where every such path fits in the width
// the row clears for it, what a directory leaves on the row is wholly
// covered by the next path shown, so the directory is not listed file by
// file: the answer is the one the drive gave the walk when it listed the
// directory (NoteSearchFacts). Its files are looked at only when the row is
// to show them: when a frame is due, and for the last directory that showed
// a path when the search ends (or an error ends it).
#include "scan/backup_search.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/dos_error.h"

#include "platform/drives/dos_drives.h"
#include "platform/pc/screen.h"
#include "run/progress_row.h"
#include "run/run_values.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"

namespace stashfix::scan {

using enum Colour;

namespace {

// Every ordinary file, read-only ones included; no hidden or system file and
// no subdirectory. (The archive bit in the mask selects nothing: the archive
// bit is tested afterwards on the attribute byte.)
constexpr std::uint8_t FileMask = ArchiveAttribute;
constexpr std::string_view EveryNamePattern = "*.*";

// Where the search stands: the directories are taken branch by branch, slot
// by slot. The directories answered without their files being listed are
// looked at again, newest first back to the last one that showed files,
// when the row is to show what they left.
struct SearchPlace {
  int Branch = 1;
  int Slot = 0;
};

bool SameSearchPlace(const SearchPlace& a, const SearchPlace& b) {
  return a.Branch == b.Branch && a.Slot == b.Slot;
}

SearchPlace PlaceBefore(SearchPlace place) {
  if (--place.Slot < 1) {
    --place.Branch;
    place.Slot = place.Branch >= 2 ? TheScan.BranchSize[ListIndex(place.Branch)] + 1 : 0;
  }
  return place;
}

struct SearchState {
  SearchPattern Files;    // every name
  SearchPlace Answered;   // the last directory answered
  SearchPlace LastShown;  // the last directory whose files were shown (branch 1: none)
  bool Unshown = false;   // a directory after it was answered without its files shown
};

SearchState State;

DirectoryNumber NumberAt(const SearchPlace& place) {
  return TheScan.BranchTable[ListIndex(place.Branch)].NumberAt(ListIndex(place.Slot));
}

const std::string& DirectoryAt(const SearchPlace& place) {
  return DirectoryPathText(NumberAt(place));
}

// The directory opened and the search of its files started: the first file.
EntryFound FirstFile(const SearchPlace& place) {
  try {
    return FindFirstIn(OpenStoredDirectory(NumberAt(place)), State.Files, FileMask);
  } catch (DosError& error) {
    NameSearchPlace(error, "FindFirstEntry", NumberAt(place), EveryNamePattern);
    throw;
  }
}

// The name of the directory's last file, "" when it has none.
std::string LastFile(const SearchPlace& place) {
  try {
    return FindLastIn(OpenStoredDirectory(NumberAt(place)), State.Files, FileMask);
  } catch (DosError& error) {
    NameSearchPlace(error, "FindLastEntry", NumberAt(place), EveryNamePattern);
    throw;
  }
}

// Lists the directory's files in order, each shown on the progress row,
// until one whose attribute byte is exactly 0x20. The listing is read to its
// end when no file settles it, however many files it has. Returns whether
// one did; shown tells whether any file was shown.
bool ListDirectoryFiles(const SearchPlace& place, bool& shown) {
  SetProgressDirectory(DirectoryAt(place));
  shown = false;
  for (EntryFound file = FirstFile(place); file.Found; file = FindNextIn()) {
    if (!shown) {
      shown = true;
      State.LastShown = place;
      State.Unshown = false;
    }
    ShowProgressEntry(DisplayNameOf(file.Name));
    if (file.Attributes == ArchiveAttribute)
      return true;
  }
  return false;
}

// Shows what the newest directory answered without its files being shown
// left on the row, back to the last one that showed files: what the row
// would show by now. Every path such a directory showed fits in the cleared
// width, so only the last one it showed is to be seen: the file that
// settled it, or its last file.
void ShowUnshownFiles() {
  if (!State.Unshown)
    return;
  State.Unshown = false;
  for (SearchPlace place = State.Answered;
       place.Branch >= 2 && !SameSearchPlace(place, State.LastShown); place = PlaceBefore(place)) {
    std::string last;
    if (HoldsChangedFile(NumberAt(place))) {
      for (EntryFound file = FirstFile(place); file.Found; file = FindNextIn()) {
        if (file.Attributes == ArchiveAttribute) {
          last = DisplayNameOf(file.Name);
          break;
        }
      }
    } else {
      last = LastFile(place);
    }
    if (!last.empty()) {
      SetProgressDirectory(DirectoryAt(place));
      ShowProgressEntry(last);
      State.LastShown = place;
      return;
    }
  }
}

bool DirectoryRequiresBackup(const SearchPlace& place) {
  const bool rowDue = ProgressFrameDue();
  bool needsBackup = false;
  if (!rowDue && FilesFitTheRow(NumberAt(place))) {
    needsBackup = HoldsChangedFile(NumberAt(place));
    State.Unshown = true;
  } else {
    if (rowDue)
      ShowUnshownFiles();
    bool shown = false;
    needsBackup = ListDirectoryFiles(place, shown);
    if (rowDue)
      DrawProgress();
  }
  State.Answered = place;
  return needsBackup;
}

void DrawSearchHeading() {
  MoveCursor(ProgressRow, 1);
  SetColour(Yellow, Blue);
  WriteText("Searching ");
  SetColour(LightCyan, Blue);
  WriteText(TheRun.RootPath);
  SetColour(Yellow, Blue);
  WriteText(" Drive....   ");
  TheRun.ProgressColumn = CursorColumn() - 2;
  SetColour(LightCyan, Blue);
  WriteText("\\Map Search in Progess...");
  WriteText(Blanks(22));
}

// The row as the search has left it: the files of the directories answered
// without them that it would show, then all on the screen. On the way out
// of an error nothing hides that error.
void FinishSearchRow(bool onTheWayOut) {
  if (!onTheWayOut) {
    ShowUnshownFiles();
    DrawProgress();
    return;
  }
  try {
    ShowUnshownFiles();
  } catch (...) {
    // The error on its way out is the one to report.
  }
  try {
    DrawProgress();
  } catch (...) {
    // The same.
  }
}

}  // namespace

void SearchBackupNeeded() {
  DrawSearchHeading();
  // Room for every mapped directory; those found fill it from entry 1 in the
  // order of the search. (Every entry found is a path, never empty, so the
  // list needs no second pass to close gaps.)
  TheScan.BackupList.Clear(ListIndex(TheScan.MappedCount) + 1);
  TheScan.BackupCount = 0;
  State = SearchState{};
  State.Files = SearchPatternOf(EveryNamePattern);
  try {
    // Branch 1, the root, is never searched.
    for (int k = 2; k <= TheScan.FirstLevelCount; ++k) {
      for (int j = 1; j <= TheScan.BranchSize[ListIndex(k)] + 1; ++j) {
        if (DirectoryRequiresBackup(SearchPlace{k, j})) {
          ++TheScan.BackupCount;
          TheScan.BackupList.SetNumber(ListIndex(TheScan.BackupCount),
                                       TheScan.BranchTable[ListIndex(k)].NumberAt(ListIndex(j)));
        }
      }
    }
  } catch (...) {
    FinishSearchRow(true);
    throw;
  }
  FinishSearchRow(false);
}

}  // namespace stashfix::scan
