// The search for directories that hold a file whose attribute byte is
// exactly 0x20.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/pc/screen.h"
#include "run/progress_row.h"
#include "run/run_values.h"
#include "scan/backup_search.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"
#include "tests/scan/scan_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

using Paths = std::vector<std::string>;

bool RequiresBackup(const std::string& path) {
  const auto used = UsedEntries(TheScan.BackupList.Paths(), TheScan.BackupCount);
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
      {"C:\\EDGE2", true, "its 2002nd file is 0x20: every file is examined"},
      {"C:\\", false, "the root is never searched, though ROOT.TXT is 0x20"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RequiresBackup(c.Path), c.Required) << c.Path << ": " << c.Why;
  }
  // Branch order (the sorted first level), whatever order the files were
  // written in: ZED's file went onto the disk first.
  EXPECT_EQ(UsedEntries(TheScan.BackupList.Paths(), TheScan.BackupCount),
            (Paths{"C:\\ALPHA\\DEEP", "C:\\EDGE1", "C:\\EDGE2", "C:\\NOEXT", "C:\\ZED"}));
  // The list has room for every mapped directory; the rest stays empty.
  ASSERT_EQ(TheScan.BackupList.Size(), static_cast<size_t>(TheScan.MappedCount) + 1);
  for (size_t i = static_cast<size_t>(TheScan.BackupCount) + 1; i < TheScan.BackupList.Size();
       ++i) {
    EXPECT_EQ(TheScan.BackupList.PathAt(i), "") << i;
  }
}

TEST(BackupSearch, EveryDirectoryButTheRootCanRequireBackup) {
  PrepareDrive("spine_branches");
  MapWholeDrive();
  SearchBackupNeeded();
  EXPECT_EQ(TheScan.BackupCount, TheScan.MappedCount - 1);
  // Scan order: branch by branch, within a branch by slot.
  Paths expected;
  for (int k = 2; k <= TheScan.FirstLevelCount; ++k) {
    for (const auto& path : BranchOf(k))
      expected.push_back(path);
  }
  EXPECT_EQ(UsedEntries(TheScan.BackupList.Paths(), TheScan.BackupCount), expected);
}

TEST(BackupSearch, NothingToBackUp) {
  PrepareDrive("spine_order");
  MapWholeDrive();
  SearchBackupNeeded();
  EXPECT_EQ(TheScan.BackupCount, 0);
  ASSERT_EQ(TheScan.BackupList.Size(), 7u);
  for (const auto& entry : TheScan.BackupList.Paths())
    EXPECT_EQ(entry, "");
}

TEST(BackupSearch, LongPathIsSearchedLikeAnyOther) {
  PrepareDrive("scan_limits");
  MapWholeDrive();
  SearchBackupNeeded();
  EXPECT_EQ(UsedEntries(TheScan.BackupList.Paths(), TheScan.BackupCount),
            (Paths{"C:\\DEEPDIR\\LEVEL002\\LEVEL003\\LEVEL004\\LEVEL005\\LEVEL006\\LEVEL007"
                   "\\LEVEL008\\LEVEL009\\LEVEL010\\LEVEL011\\LEVEL012"}));
}

// Every directory of a wide listing is searched, and every file of a long
// one: the changed files beyond the 1,001st subdirectory and the 2,001st file
// count like the others.
TEST(BackupSearch, WideListingsAreSearchedWhole) {
  PrepareDrive("scan_wide");
  MapWholeDrive();
  SearchBackupNeeded();
  EXPECT_EQ(
      UsedEntries(TheScan.BackupList.Paths(), TheScan.BackupCount),
      (Paths{"C:\\D300\\WIDE\\S1499", "C:\\D300\\WIDE\\S1500", "C:\\D450\\MANY", "C:\\D600"}));
  EXPECT_TRUE(TextAt(3, 25, "C:\\D600\\LAST.TXT", 11, 1));
}

// A name of eleven blanks is an entry, not the end of its directory: ZED,
// the first directory of the root on disk, renamed to blanks, and the first
// file of EDGE1 and EDGE2 (cleared, their changed files come later) too.
// Everything after them is mapped and searched as before.
TEST(BackupSearch, BlankNamesAreEntriesNotTheEnd) {
  std::string bytes = FixtureBytes("scan_search");
  const std::string blank(11, ' ');
  int renamed = 0;
  for (const std::string name : {"ZED        ", "F0001      "}) {
    for (auto at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 11)) {
      bytes.replace(at, 11, blank);
      ++renamed;
    }
  }
  ASSERT_EQ(renamed, 3);
  PrepareDriveFromBytes(bytes);
  MapWholeDrive();
  SearchBackupNeeded();
  EXPECT_EQ(UsedEntries(TheScan.BackupList.Paths(), TheScan.BackupCount),
            (Paths{"C:\\ ", "C:\\ALPHA\\DEEP", "C:\\EDGE1", "C:\\EDGE2", "C:\\NOEXT"}));
  EXPECT_TRUE(TableIsConsistent());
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
  EXPECT_EQ(TheRun.ProgressColumn, 25);
  // HIT.TXT settled SETTLE; LATER.TXT was never examined; ZEMPTY, ZSUBS and
  // ZSUBS\INNER, searched after it, hold no file and showed nothing.
  ASSERT_EQ(TheScan.MappedCount, 5);
  EXPECT_TRUE(TextAt(3, 25, "C:\\SETTLE\\HIT.TXT", 11, 1));
  EXPECT_EQ(ScreenText(3, 42, 74), Blanks(33));
  EXPECT_TRUE(ColoursAt(3, 25, 74, 11, 1));
  EXPECT_EQ(UsedEntries(TheScan.BackupList.Paths(), TheScan.BackupCount), (Paths{"C:\\SETTLE"}));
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
