#include "tests/scan/scan_test_support.h"

#include <set>

#include "platform/drives/dos_drives.h"
#include "run/progress_row.h"
#include "run/run_values.h"
#include "run/title_screen.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"
#include "scan/tree_walk.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// The values the program flow sets before the first pass, with C: current.
void PrepareCurrentDrive(const std::string& startDirectory) {
  SelectDrive('C');
  ChangeDirectory(startDirectory);
  TheRun.SavedDirectory = CurrentDirectory('C');
  TheRun.RootPath = TheRun.SavedDirectory.substr(0, 3);
  DrawTitleScreen();
  TheRun.ProgressColumn = 20;
}

}  // namespace

void PrepareDrive(std::string_view name, const std::string& startDirectory) {
  ResetEverything();
  MapDrive('C', FixtureImage(name));
  PrepareCurrentDrive(startDirectory);
}

void PrepareRenamedDrive(std::string_view name, std::string_view paddedName,
                         std::string_view newPaddedName) {
  ResetEverything();
  std::string bytes = FixtureBytes(name);
  const auto at = DirectoryEntryAt(bytes, paddedName);
  ASSERT_NE(at, std::string::npos) << "in " << name;
  ASSERT_EQ(newPaddedName.size(), 11u);
  bytes.replace(at, 11, newPaddedName);
  MapDriveImage('C', bytes);
  PrepareCurrentDrive("C:\\");
}

void PrepareDriveFromBytes(std::string bytes) {
  ResetEverything();
  MapDriveImage('C', std::move(bytes));
  PrepareCurrentDrive("C:\\");
}

void MapWholeDrive() {
  MapFirstLevel();
  PrepareBranchTable();
  MapSecondLevel();
  MapDeeperLevels();
}

std::vector<std::string> BranchOf(int k) {
  const auto& slots = TheScan.BranchTable.at(static_cast<size_t>(k));
  const int used = TheScan.BranchSize.at(static_cast<size_t>(k)) + 1;
  const std::vector<std::string> paths = slots.Paths();
  return std::vector<std::string>(paths.begin() + 1, paths.begin() + 1 + used);
}

int BranchNumberOf(const std::string& path) {
  for (int k = 2; k <= TheScan.FirstLevelCount; ++k) {
    if (TheScan.FirstLevelList[static_cast<size_t>(k)] == path)
      return k;
  }
  return 0;
}

std::vector<std::string> UsedEntries(const std::vector<std::string>& list, int count) {
  return std::vector<std::string>(list.begin() + 1, list.begin() + 1 + count);
}

::testing::AssertionResult TableIsConsistent() {
  if (TheScan.FirstLevelList.at(1) != TheRun.RootPath) {
    return ::testing::AssertionFailure() << "entry 1 is " << TheScan.FirstLevelList[1];
  }
  std::set<std::string> seen{TheRun.RootPath};
  int mapped = TheScan.FirstLevelCount;
  for (int k = 2; k <= TheScan.FirstLevelCount; ++k) {
    const auto branch = BranchOf(k);
    if (k > 2 && !(TheScan.FirstLevelList[static_cast<size_t>(k - 1)] < branch[0])) {
      return ::testing::AssertionFailure() << "first level out of order at " << branch[0];
    }
    mapped += TheScan.BranchSize[static_cast<size_t>(k)];
    if (!seen.insert(branch[0]).second) {
      return ::testing::AssertionFailure() << "twice: " << branch[0];
    }
    for (size_t j = 1; j < branch.size(); ++j) {
      const std::string& path = branch[j];
      if (path.rfind(branch[0] + "\\", 0) != 0) {
        return ::testing::AssertionFailure() << path << " is not below " << branch[0];
      }
      const std::string parent = path.substr(0, path.rfind('\\'));
      bool parentBefore = false;
      for (size_t i = 0; i < j; ++i)
        parentBefore = parentBefore || branch[i] == parent;
      if (!parentBefore) {
        return ::testing::AssertionFailure() << "the parent of " << path << " is not before it";
      }
      if (!seen.insert(path).second)
        return ::testing::AssertionFailure() << "twice: " << path;
    }
  }
  if (mapped != TheScan.MappedCount) {
    return ::testing::AssertionFailure()
           << "MappedCount " << TheScan.MappedCount << ", the branches hold " << mapped;
  }
  return ::testing::AssertionSuccess();
}
