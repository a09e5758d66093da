#include "tests/report/report_test_support.h"

#include "scan/directory_table.h"
#include "tests/support/stashfix_names.h"

void SetBackupDirectories(const std::vector<std::string>& paths, int mappedCount) {
  MappedCount = mappedCount;
  BackupList.Clear(static_cast<size_t>(mappedCount) + 1);
  for (size_t i = 0; i < paths.size(); ++i)
    BackupList.SetPath(i + 1, paths[i]);
  BackupCount = static_cast<int>(paths.size());
}
