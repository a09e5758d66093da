// The directory table: the first level as the first pass found it, the
// branches under each first-level directory, and the backup lists.
#include "scan/directory_table.h"

#include <cstddef>

std::vector<std::string> FirstLevelBuffer(FirstLevelCapacity + 1);
int FirstLevelCount = 0;
std::vector<std::string> FirstLevelList;
std::vector<std::vector<std::string>> BranchTable;
std::vector<int> BranchSize;
int MappedCount = 0;
std::vector<std::string> BackupList;
int BackupCount = 0;

void PrepareBranchTable() {
  FirstLevelList.assign(ListIndex(FirstLevelCount) + 1, std::string());
  for (int k = 1; k <= FirstLevelCount; ++k)
    FirstLevelList[ListIndex(k)] = FirstLevelBuffer[ListIndex(k)];
  for (auto& entry : FirstLevelBuffer)
    entry.clear();
  BranchTable.assign(ListIndex(FirstLevelCount) + 1,
                     std::vector<std::string>(ListIndex(BranchCapacity) + 1));
  BranchSize.assign(ListIndex(FirstLevelCount) + 1, 0);
  MappedCount = FirstLevelCount;
}

void AddToBranch(int branch, const std::string& path) {
  auto& slots = BranchTable[ListIndex(branch)];
  // The next free slot is BranchSize + 2: the head is slot 1. A branch with
  // more directories below its head than the 19 of a full branch grows, so
  // that no directory is left out.
  const std::size_t slot = ListIndex(BranchSize[ListIndex(branch)]) + 2;
  if (slot >= slots.size())
    slots.resize(slot + 1);
  slots[slot] = path;
  ++BranchSize[ListIndex(branch)];
  ++MappedCount;
}

void ResetDirectoryTable() {
  FirstLevelBuffer.assign(ListIndex(FirstLevelCapacity) + 1, std::string());
  FirstLevelCount = 0;
  FirstLevelList.clear();
  BranchTable.clear();
  BranchSize.clear();
  MappedCount = 0;
  BackupList.clear();
  BackupCount = 0;
}
