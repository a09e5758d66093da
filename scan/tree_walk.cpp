// The walk of the drive's directory tree: the first level by changing into
// every root entry without an extension, then each branch breadth first by
// listing its slots in order while they grow. Only one listing is open at a
// time; the attribute queries do not disturb it.
#include "scan/tree_walk.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_drives.h"
#include "platform/dos_error.h"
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

// Lists directory + "\*.   " and adds every entry whose attribute byte is
// exactly DirectoryAttribute (0x10) to branch k. Every name of the listing is
// looked at, however long it is: a directory left out would leave its
// changed files out of the answer.
void MapSubdirectories(int k, const std::string& directory) {
  for (std::string name =
           FindFirstEntry(directory + "\\" + std::string(NoExtensionPattern), DeeperLevelMask);
       !name.empty(); name = FindNextEntry()) {
    const std::string path = directory + "\\" + name;
    if (GetAttributes(path) == DirectoryAttribute) {
      AddToBranch(k, path);
      ShowProgress(path);
    }
  }
}

}  // namespace

void MapFirstLevel() {
  FirstLevelBuffer[1] = RootPath;
  int count = 1;
  std::string name = FindFirstEntry(RootPath + std::string(NoExtensionPattern), FirstLevelMask);
  if (!name.empty()) {
    while (!name.empty()) {
      const std::string path = RootPath + name;
      // Changing into the entry is the test that it is a directory: a file
      // without an extension fails here and ends the run through the
      // disk-error box.
      ChangeDirectory(path);
      ++count;
      // The buffer grows past its first 500 entries, as the branches do.
      if (ListIndex(count) >= FirstLevelBuffer.size())
        FirstLevelBuffer.resize(ListIndex(count) + 1);
      FirstLevelBuffer[ListIndex(count)] = path;
      ShowProgress(path, ProgressCursor::NextRow);
      name = FindNextEntry();
    }
    ChangeDirectory(SavedDirectory);
  }
  // Byte order of the cp437 texts (std::string compares as unsigned bytes);
  // the root, a prefix of every other entry, stays first.
  std::sort(FirstLevelBuffer.begin() + 1, FirstLevelBuffer.begin() + count + 1);
  FirstLevelCount = count;
}

void MapSecondLevel() {
  for (int k = 2; k <= FirstLevelCount; ++k) {
    BranchTable[ListIndex(k)][1] = FirstLevelList[ListIndex(k)];
    BranchSize[ListIndex(k)] = 0;
    MapSubdirectories(k, FirstLevelList[ListIndex(k)]);
  }
}

void MapDeeperLevels() {
  for (int k = 2; k <= FirstLevelCount; ++k) {
    // Directories found while the branch is expanded go to its end and are
    // expanded in their turn: the slots serve as a queue, breadth first.
    for (int j = 2; j <= BranchSize[ListIndex(k)] + 1; ++j) {
      const std::string directory = BranchTable[ListIndex(k)][ListIndex(j)];
      MapSubdirectories(k, directory);
    }
  }
}
