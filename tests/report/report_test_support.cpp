#include "tests/report/report_test_support.h"

#include "scan/directory_table.h"
#include "scan/scan_values.h"
#include "tests/support/stashfix_names.h"

void SetBackupDirectories(const std::vector<std::string>& paths, int mappedCount) {
  TheScan.MappedCount = mappedCount;
  TheScan.BackupList.Clear(static_cast<size_t>(mappedCount) + 1);
  for (size_t i = 0; i < paths.size(); ++i)
    TheScan.BackupList.SetPath(i + 1, paths[i]);
  TheScan.BackupCount = static_cast<int>(paths.size());
}
