// The walk of the drive's directory tree: the first level by changing into
// every directory of the root without an extension, then each branch breadth
// first by listing its slots in order while they grow, each directory opened
// by what its drive keeps it by. Only one listing is open at a time.
#include "scan/tree_walk.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "run/progress_row.h"
#include "run/run_values.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"

namespace stashfix::scan {

namespace {

// Every root entry without an extension, directories of any attribute,
// hidden and system entries included; never the volume label. (The read-only
// bit in a mask selects nothing.)
constexpr std::uint8_t FirstLevelMask =
    DirectoryAttribute | SystemAttribute | HiddenAttribute | ReadOnlyAttribute;
// Ordinary entries without an extension: files and directories that are
// neither hidden nor system.
constexpr std::uint8_t DeeperLevelMask = DirectoryAttribute;
constexpr std::string_view NoExtensionPattern = "*.   ";

// Every ordinary file, read-only ones included, for the search's question.
constexpr std::uint8_t FileMask = ArchiveAttribute;
constexpr std::string_view EveryNamePattern = "*.*";

// The two patterns a pass searches each directory with, made once a pass.
struct WalkPatterns {
  SearchPattern NoExtension = SearchPatternOf(NoExtensionPattern);
  SearchPattern EveryName = SearchPatternOf(EveryNamePattern);
};

// Lists the directory of slot `slot` of branch k for "*.   " and adds every
// entry whose attribute byte is exactly DirectoryAttribute (0x10) to the
// branch. Every name of the listing is looked at, however long it is: a
// directory left out would leave its changed files out of the answer.
//
// While the directory is open the walk also asks, for the search, whether it
// holds a changed file (an ordinary file whose attribute byte is exactly
// 0x20), so that the search need not open it again, and notes whether the
// paths of its files fit the progress row's cleared width.
void MapSubdirectories(int k, int slot, const WalkPatterns& patterns) {
  const DirectoryNumber number = TheScan.BranchTable[ListIndex(k)].NumberAt(ListIndex(slot));
  // The directory opened and its search started, as one find first by its
  // path does (and an error named as that one's).
  DirectoryHandle directory;
  EntryFound entry;
  try {
    directory = OpenStoredDirectory(number);
    entry = FindFirstIn(directory, patterns.NoExtension, DeeperLevelMask);
  } catch (DosError& error) {
    NameSearchPlace(error, "FindFirstEntry", number, NoExtensionPattern);
    throw;
  }
  // The row is told the directory's path when it is to show a path in it.
  bool shown = false;
  for (; entry.Found; entry = FindNextIn()) {
    if (entry.Attributes == DirectoryAttribute) {
      const std::string name = DisplayNameOf(entry.Name);
      if (!shown) {
        SetProgressDirectory(DirectoryPathText(number));
        shown = true;
      }
      AddSubdirectory(k, slot, name, entry.Directory);
      ShowProgressEntry(name);
    }
  }
  bool holdsChangedFile = false;
  for (EntryFound file = FindFirstIn(directory, patterns.EveryName, FileMask); file.Found;
       file = FindNextIn()) {
    if (file.Attributes == ArchiveAttribute) {
      holdsChangedFile = true;
      break;
    }
  }
  constexpr std::size_t lengthLimit = 80;
  NoteSearchFacts(number, holdsChangedFile,
                  PathsFitTheClearedWidth(DirectoryPathLengthUpTo(number, lengthLimit)));
  if (ProgressFrameDue())
    DrawProgress();
}

// A drive that reads directories ahead (DriveReadsAhead) is told, as the
// deeper pass goes, of the next directories it will list, in the order it
// lists them: the rest of the branch being expanded, then the branches
// after it. Up to AheadWindow directories beyond the one being listed.
constexpr int AheadWindow = 32;
struct Announcements {
  std::vector<int> Through;  // for each branch, the last slot told of (1: none below the head)
  int Ahead = 0;             // told of and not yet listed
  int NextBranch = 0;        // after the branch being expanded, the first not wholly told of
};

Announcements AnnouncementsOfThePass() {
  Announcements announcements;
  announcements.Through.assign(ListIndex(TheScan.FirstLevelCount) + 1, 1);
  return announcements;
}

// Called as slot j of branch k is to be listed.
void AnnounceAhead(Announcements& announcements, int k, int j) {
  int& throughHere = announcements.Through[ListIndex(k)];
  if (j <= throughHere)
    --announcements.Ahead;
  else
    throughHere = j;
  while (announcements.Ahead < AheadWindow) {
    int branch = k;
    if (announcements.Through[ListIndex(k)] >= TheScan.BranchSize[ListIndex(k)] + 1) {
      int& next = announcements.NextBranch;
      next = std::max(next, k + 1);
      while (next <= TheScan.FirstLevelCount &&
             announcements.Through[ListIndex(next)] >= TheScan.BranchSize[ListIndex(next)] + 1) {
        ++next;
      }
      if (next > TheScan.FirstLevelCount)
        return;
      branch = next;
    }
    const int slot = ++announcements.Through[ListIndex(branch)];
    ++announcements.Ahead;
    const DirectoryNumber number = TheScan.BranchTable[ListIndex(branch)].NumberAt(ListIndex(slot));
    if (const std::optional<DirectoryKey> key = KeyOfDirectory(number))
      ReadDirectoryAhead(TheRun.RootPath[0], *key);
  }
}

// For a drive that reads ahead, the directories of the root that the
// first-level pass will change into, in the order of its listing (a search
// of its own before the pass's); none for any other drive.
std::vector<DirectoryKey> RootDirectoriesToAnnounce() {
  std::vector<DirectoryKey> directories;
  if (!DriveReadsAhead(TheRun.RootPath[0]))
    return directories;
  const DirectoryHandle root = OpenRootDirectory(TheRun.RootPath[0]);
  for (EntryFound entry = FindFirstIn(root, SearchPatternOf(NoExtensionPattern), FirstLevelMask);
       entry.Found; entry = FindNextIn()) {
    if ((entry.Attributes & DirectoryAttribute) != 0)
      directories.push_back(entry.Directory);
  }
  return directories;
}

// What the row shows is put on the screen before an error leaves a pass
// (and is reported over it); a second failure then does not hide the first.
void DrawProgressOnTheWayOut() {
  try {
    DrawProgress();
  } catch (...) {
    // The error on its way out is the one to report.
  }
}

}  // namespace

void MapFirstLevel() {
  TheScan.FirstLevelBuffer[1] = TheRun.RootPath;
  int count = 1;
  SetProgressDirectory(TheRun.RootPath);
  try {
    // A drive that reads ahead is told of the directories the pass will
    // change into, up to AheadWindow beyond the one it is at.
    const std::vector<DirectoryKey> ahead = RootDirectoriesToAnnounce();
    std::size_t announced = 0;
    const DirectoryHandle root = OpenRootDirectory(TheRun.RootPath[0]);
    for (EntryFound entry = FindFirstIn(root, SearchPatternOf(NoExtensionPattern), FirstLevelMask);
         entry.Found; entry = FindNextIn()) {
      // A file without an extension (README, LICENSE) is a file: passed
      // over, as the deeper passes pass over theirs.
      if ((entry.Attributes & DirectoryAttribute) == 0)
        continue;
      for (; announced < ahead.size() && announced < ListIndex(count) + AheadWindow; ++announced)
        ReadDirectoryAhead(TheRun.RootPath[0], ahead[announced]);
      const std::string name = DisplayNameOf(entry.Name);
      const std::string path = TheRun.RootPath + name;
      // Changing into the directory proves it can be entered: one that
      // cannot ends the run through the disk-error box.
      ChangeDirectory(path);
      ++count;
      // The buffer grows past its first 500 entries, as the branches do.
      if (ListIndex(count) >= TheScan.FirstLevelBuffer.size())
        TheScan.FirstLevelBuffer.resize(ListIndex(count) + 1);
      TheScan.FirstLevelBuffer[ListIndex(count)] = path;
      ShowProgressEntry(name, ProgressCursor::NextRow);
    }
    // The mapped drive's directory as it was, once the pass has entered one.
    if (count > 1)
      ChangeDirectory(TheRun.SavedDirectory);
  } catch (...) {
    DrawProgressOnTheWayOut();
    throw;
  }
  DrawProgress();
  // Byte order of the cp437 texts (std::string compares as unsigned bytes);
  // the root, a prefix of every other entry, stays first.
  std::sort(TheScan.FirstLevelBuffer.begin() + 1, TheScan.FirstLevelBuffer.begin() + count + 1);
  TheScan.FirstLevelCount = count;
}

void MapSecondLevel() {
  const WalkPatterns patterns;
  try {
    for (int k = 2; k <= TheScan.FirstLevelCount; ++k) {
      TheScan.BranchTable[ListIndex(k)].SetPath(1, TheScan.FirstLevelList[ListIndex(k)]);
      TheScan.BranchSize[ListIndex(k)] = 0;
      MapSubdirectories(k, 1, patterns);
    }
  } catch (...) {
    DrawProgressOnTheWayOut();
    throw;
  }
  DrawProgress();
}

void MapDeeperLevels() {
  const WalkPatterns patterns;
  const bool readsAhead = DriveReadsAhead(TheRun.RootPath[0]);
  Announcements announcements = AnnouncementsOfThePass();
  try {
    for (int k = 2; k <= TheScan.FirstLevelCount; ++k) {
      // Directories found while the branch is expanded go to its end and are
      // expanded in their turn: the slots serve as a queue, breadth first.
      for (int j = 2; j <= TheScan.BranchSize[ListIndex(k)] + 1; ++j) {
        if (readsAhead)
          AnnounceAhead(announcements, k, j);
        MapSubdirectories(k, j, patterns);
      }
    }
  } catch (...) {
    DrawProgressOnTheWayOut();
    throw;
  }
  DrawProgress();
}

}  // namespace stashfix::scan
