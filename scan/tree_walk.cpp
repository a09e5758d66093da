// The walk of the drive's directory tree: the first level by changing into
// every directory of the root without an extension, then each branch breadth first by
// listing its slots in order while they grow. Only one listing is open at a
// time; the attribute queries do not disturb it.
#include "scan/tree_walk.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "run/progress_row.h"
#include "run/run_values.h"
#include "scan/directory_table.h"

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

// Lists the directory of slot `slot` of branch k + "\*.   " and adds every
// entry whose attribute byte is exactly DirectoryAttribute (0x10) to the
// branch. Every name of the listing is looked at, however long it is: a
// directory left out would leave its changed files out of the answer.
//
// While the directory is at hand the walk also asks, for the search, whether
// it holds a changed file (an entry whose attribute byte is exactly 0x20):
// the drive tells it from this reading, so that the search need not walk
// down to the directory again; and it notes whether the paths of its files
// fit the progress row's cleared width.
void MapSubdirectories(int k, int slot) {
  const DirectoryNumber number = BranchTable[ListIndex(k)].NumberAt(ListIndex(slot));
  const std::string& directory = DirectoryPathText(number);
  SetProgressDirectory(directory);
  static std::string pattern;
  pattern.assign(directory);
  pattern += '\\';
  const std::size_t directoryLength = pattern.size();
  pattern += NoExtensionPattern;
  std::string name = FindFirstEntry(pattern, DeeperLevelMask);
  // (This asks about the directory just opened: the open search goes on.)
  NoteSearchFacts(number,
                  DirectoryHoldsAttributes(std::string_view(pattern).substr(0, directoryLength),
                                           ArchiveAttribute),
                  PathsFitTheClearedWidth(directoryLength - 1));
  for (; !name.empty(); name = FindNextEntry()) {
    // The entry just found, without naming it again by its full path.
    if (FoundEntryAttributes() == DirectoryAttribute) {
      AddSubdirectory(k, slot, name);
      ShowProgressEntry(name);
    }
  }
  if (ProgressFrameDue())
    DrawProgress();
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
  FirstLevelBuffer[1] = RootPath;
  int count = 1;
  SetProgressDirectory(RootPath);
  try {
    for (std::string name =
             FindFirstEntry(RootPath + std::string(NoExtensionPattern), FirstLevelMask);
         !name.empty(); name = FindNextEntry()) {
      // A file without an extension (README, LICENSE) is a file: passed
      // over, as the deeper passes pass over theirs.
      if ((FoundEntryAttributes() & DirectoryAttribute) == 0)
        continue;
      const std::string path = RootPath + name;
      // Changing into the directory proves it can be entered: one that
      // cannot ends the run through the disk-error box.
      ChangeDirectory(path);
      ++count;
      // The buffer grows past its first 500 entries, as the branches do.
      if (ListIndex(count) >= FirstLevelBuffer.size())
        FirstLevelBuffer.resize(ListIndex(count) + 1);
      FirstLevelBuffer[ListIndex(count)] = path;
      ShowProgressEntry(name, ProgressCursor::NextRow);
    }
    // The mapped drive's directory as it was, once the pass has entered one.
    if (count > 1)
      ChangeDirectory(SavedDirectory);
  } catch (...) {
    DrawProgressOnTheWayOut();
    throw;
  }
  DrawProgress();
  // Byte order of the cp437 texts (std::string compares as unsigned bytes);
  // the root, a prefix of every other entry, stays first.
  std::sort(FirstLevelBuffer.begin() + 1, FirstLevelBuffer.begin() + count + 1);
  FirstLevelCount = count;
}

void MapSecondLevel() {
  try {
    for (int k = 2; k <= FirstLevelCount; ++k) {
      BranchTable[ListIndex(k)][1] = FirstLevelList[ListIndex(k)];
      BranchSize[ListIndex(k)] = 0;
      MapSubdirectories(k, 1);
    }
  } catch (...) {
    DrawProgressOnTheWayOut();
    throw;
  }
  DrawProgress();
}

void MapDeeperLevels() {
  try {
    for (int k = 2; k <= FirstLevelCount; ++k) {
      // Directories found while the branch is expanded go to its end and are
      // expanded in their turn: the slots serve as a queue, breadth first.
      for (int j = 2; j <= BranchSize[ListIndex(k)] + 1; ++j)
        MapSubdirectories(k, j);
    }
  } catch (...) {
    DrawProgressOnTheWayOut();
    throw;
  }
  DrawProgress();
}
