// Shared set-up of the report tests: the directory table's lists filled
// directly, as the search would leave them.
#pragma once

#include <string>
#include <vector>

// BackupList = paths (entries 1..n), BackupCount = n, MappedCount = mappedCount.
void SetBackupDirectories(const std::vector<std::string>& paths, int mappedCount);
