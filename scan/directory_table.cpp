// Placeholder until the directory table lands.
#include "scan/directory_table.h"
std::vector<std::string> FirstLevelBuffer(FirstLevelCapacity + 1);
int FirstLevelCount = 0;
std::vector<std::string> FirstLevelList;
std::vector<std::vector<std::string>> BranchTable;
std::vector<int> BranchSize;
int MappedCount = 0;
std::vector<std::string> FoundList;
int FoundCount = 0;
std::vector<std::string> BackupList;
int BackupCount = 0;
void PrepareBranchTable() {}
void AddToBranch(int, const std::string&) {}
void ResetDirectoryTable() {}
