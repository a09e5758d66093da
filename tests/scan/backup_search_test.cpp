// The search for directories that hold a file whose attribute byte is
// exactly 0x20.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "run/progress_row.h"
#include "scan/backup_search.h"
#include "scan/directory_table.h"
#include "tests/scan/scan_test_support.h"
#include "tests/support/test_support.h"

namespace {

using Paths = std::vector<std::string>;

bool RequiresBackup(const std::string& path) {
  const auto used = UsedEntries(BackupList, BackupCount);
  return std::find(used.begin(), used.end(), path) != used.end();
}

TEST(BackupSearch, OnlyFilesWithExactlyTheArchiveBitCount) {
  PrepareDrive("scan_search");
  MapWholeDrive();
  SearchBackupNeeded();
  struct Case {
    const char* Path;
    bool Required;
    const char* Why;
  };
  const Case cases[] = {
      {"C:\\ZED", true, "Z.TXT is 0x20"},
      {"C:\\ALPHA", false, "its one file is cleared; the changed one is in DEEP"},
      {"C:\\ALPHA\\DEEP", true, "D.TXT is 0x20"},
      {"C:\\RDONLY", false, "R.TXT is 0x21"},
      {"C:\\HIDF", false, "a hidden file is never examined"},
      {"C:\\SYSF", false, "a system file is never examined"},
      {"C:\\NOEXT", true, "CHANGED, without an extension, is 0x20"},
      {"C:\\DIRSONLY", false, "it holds only a directory"},
      {"C:\\DIRSONLY\\SUB", false, "it is empty"},
      {"C:\\EDGE1", true, "its 2001st file is 0x20"},
      {"C:\\EDGE2", false, "its 2002nd file is 0x20 and is not examined"},
      {"C:\\", false, "the root is never searched, though ROOT.TXT is 0x20"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RequiresBackup(c.Path), c.Required) << c.Path << ": " << c.Why;
  }
  // Branch order (the sorted first level), whatever order the files were
  // written in: ZED's file went onto the disk first.
  EXPECT_EQ(UsedEntries(BackupList, BackupCount),
            (Paths{"C:\\ALPHA\\DEEP", "C:\\EDGE1", "C:\\NOEXT", "C:\\ZED"}));
  // The list has room for every mapped directory; the rest stays empty.
  ASSERT_EQ(BackupList.size(), static_cast<size_t>(MappedCount) + 1);
  for (size_t i = static_cast<size_t>(BackupCount) + 1; i < BackupList.size(); ++i) {
    EXPECT_EQ(BackupList[i], "") << i;
  }
}

TEST(BackupSearch, EveryDirectoryButTheRootCanRequireBackup) {
  PrepareDrive("spine_branches");
  MapWholeDrive();
  SearchBackupNeeded();
  EXPECT_EQ(BackupCount, MappedCount - 1);
  // Scan order: branch by branch, within a branch by slot.
  Paths expected;
  for (int k = 2; k <= FirstLevelCount; ++k) {
    for (const auto& path : BranchOf(k))
      expected.push_back(path);
  }
  EXPECT_EQ(UsedEntries(BackupList, BackupCount), expected);
}

TEST(BackupSearch, NothingToBackUp) {
  PrepareDrive("spine_order");
  MapWholeDrive();
  SearchBackupNeeded();
  EXPECT_EQ(BackupCount, 0);
  ASSERT_EQ(BackupList.size(), 7u);
  for (const auto& entry : BackupList)
    EXPECT_EQ(entry, "");
}

TEST(BackupSearch, LongPathIsSearchedLikeAnyOther) {
  PrepareDrive("scan_limits");
  MapWholeDrive();
  SearchBackupNeeded();
  EXPECT_EQ(UsedEntries(BackupList, BackupCount),
            (Paths{"C:\\DEEPDIR\\LEVEL002\\LEVEL003\\LEVEL004\\LEVEL005\\LEVEL006\\LEVEL007"
                   "\\LEVEL008\\LEVEL009\\LEVEL010\\LEVEL011\\LEVEL012"}));
}

TEST(BackupSearch, HeadingAndTheFileThatSettledTheDirectory) {
  PrepareDrive("scan_settle");
  MapWholeDrive();
  SetColour(Colour::LightGrey, Colour::Black);
  SearchBackupNeeded();
  EXPECT_TRUE(TextAt(3, 1, "Searching ", 14, 1));
  EXPECT_TRUE(TextAt(3, 11, "C:\\", 11, 1));
  // " Drive....   " ends at column 26; the progress column is 25, so the
  // names overwrite its last two blanks and "\Map Search in Progess...".
  EXPECT_TRUE(TextAt(3, 14, " Drive.... ", 14, 1));
  EXPECT_EQ(ProgressColumn, 25);
  // HIT.TXT settled SETTLE; LATER.TXT was never examined; ZEMPTY, ZSUBS and
  // ZSUBS\INNER, searched after it, hold no file and showed nothing.
  ASSERT_EQ(MappedCount, 5);
  EXPECT_TRUE(TextAt(3, 25, "C:\\SETTLE\\HIT.TXT", 11, 1));
  EXPECT_EQ(ScreenText(3, 42, 74), Blanks(33));
  EXPECT_TRUE(ColoursAt(3, 25, 74, 11, 1));
  EXPECT_EQ(UsedEntries(BackupList, BackupCount), (Paths{"C:\\SETTLE"}));
}

TEST(BackupSearch, HeadingBeforeAnyFileIsExamined) {
  // A drive with nothing mapped below the root shows the heading whole.
  PrepareDrive("scan_flat");
  MapWholeDrive();
  SearchBackupNeeded();
  EXPECT_TRUE(TextAt(3, 1, "Searching ", 14, 1));
  EXPECT_TRUE(TextAt(3, 14, " Drive....   ", 14, 1));
  EXPECT_TRUE(TextAt(3, 27, "\\Map Search in Progess..." + Blanks(22), 11, 1));
  EXPECT_EQ(CursorColumn(), 74);
}

}  // namespace
