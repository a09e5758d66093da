// The three mapping passes over drives that mkfs.fat and mtools built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program_flow.h"
#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/screen.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"
#include "scan/tree_walk.h"
#include "tests/scan/scan_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

using Paths = std::vector<std::string>;

TEST(TreeWalk, FirstLevelInByteOrderWhateverTheDiskOrder) {
  // On disk: _TMP ZIP UTIL DOS 123. The walk starts in C:\UTIL and comes back to it.
  PrepareDrive("spine_order", "C:\\UTIL");
  MapFirstLevel();
  EXPECT_EQ(TheScan.FirstLevelCount, 6);
  EXPECT_EQ(UsedEntries(TheScan.FirstLevelBuffer, 6),
            (Paths{"C:\\", "C:\\123", "C:\\DOS", "C:\\UTIL", "C:\\ZIP", "C:\\_TMP"}));
  EXPECT_EQ(CurrentDirectory('C'), "C:\\UTIL");
  PrepareBranchTable();
  EXPECT_EQ(UsedEntries(TheScan.FirstLevelList, 6),
            (Paths{"C:\\", "C:\\123", "C:\\DOS", "C:\\UTIL", "C:\\ZIP", "C:\\_TMP"}));
  for (const auto& entry : TheScan.FirstLevelBuffer)
    EXPECT_EQ(entry, "");
  EXPECT_EQ(TheScan.MappedCount, 6);
}

TEST(TreeWalk, FirstLevelSortedAsUnsignedBytes) {
  // ZIP renamed on disk to 0x80 "IP" (a C cedilla in code page 437): a byte
  // above 0x7F sorts after every ASCII name, the underscore included.
  PrepareRenamedDrive("spine_order", "ZIP        ", "\x80IP        ");
  MapFirstLevel();
  EXPECT_EQ(UsedEntries(TheScan.FirstLevelBuffer, TheScan.FirstLevelCount),
            (Paths{"C:\\", "C:\\123", "C:\\DOS", "C:\\UTIL", "C:\\_TMP", "C:\\\x80IP"}));
  EXPECT_EQ(CurrentDirectory('C'), "C:\\");
}

TEST(TreeWalk, BranchesBreadthFirstWithoutWhatIsNotAnOrdinaryDirectory) {
  PrepareDrive("scan_tree");
  MapWholeDrive();
  // DATA.OLD has an extension; HID is hidden but lies in the root.
  ASSERT_EQ(UsedEntries(TheScan.FirstLevelList, TheScan.FirstLevelCount),
            (Paths{"C:\\", "C:\\A", "C:\\HID"}));
  // Below the first level the hidden, system, read-only and archive-flagged
  // directories (and their DEEP), A\DATA.OLD and the file A\NOEXT are left out.
  EXPECT_EQ(BranchOf(2),
            (Paths{"C:\\A", "C:\\A\\B", "C:\\A\\C", "C:\\A\\B\\D", "C:\\A\\B\\E", "C:\\A\\C\\F"}));
  EXPECT_EQ(TheScan.BranchSize[2], 5);
  EXPECT_EQ(BranchOf(3), (Paths{"C:\\HID", "C:\\HID\\SUB", "C:\\HID\\SUB\\SUB2"}));
  EXPECT_EQ(TheScan.BranchSize[3], 2);
  EXPECT_EQ(TheScan.MappedCount, 10);
  EXPECT_TRUE(TableIsConsistent());
  EXPECT_EQ(CurrentDirectory('C'), "C:\\");
}

TEST(TreeWalk, FullBranchAndOneThatGrowsPastTwentySlots) {
  PrepareDrive("spine_branches");
  MapWholeDrive();
  const int full = BranchNumberOf("C:\\FULL");
  const int wide = BranchNumberOf("C:\\WIDE");
  ASSERT_NE(full, 0);
  ASSERT_NE(wide, 0);
  EXPECT_EQ(TheScan.BranchSize[static_cast<size_t>(full)], 19);
  EXPECT_EQ(BranchOf(full).size(), 20u);
  // No directory is dropped: all 24 below WIDE are kept, breadth first (the
  // twelve S before the twelve T).
  EXPECT_EQ(TheScan.BranchSize[static_cast<size_t>(wide)], 24);
  const Paths branch = BranchOf(wide);
  for (size_t j = 1; j <= 12; ++j)
    EXPECT_EQ(branch[j].substr(0, 9), "C:\\WIDE\\S") << j;
  for (size_t j = 13; j <= 24; ++j)
    EXPECT_EQ(branch[j].substr(12, 1), "T") << branch[j];
  EXPECT_EQ(TheScan.MappedCount, 3 + 19 + 24);
  EXPECT_TRUE(TableIsConsistent());
}

TEST(TreeWalk, RootWithoutAnyMappedDirectory) {
  PrepareDrive("scan_flat");
  MapWholeDrive();
  EXPECT_EQ(TheScan.FirstLevelCount, 1);
  EXPECT_EQ(TheScan.MappedCount, 1);
  EXPECT_EQ(UsedEntries(TheScan.FirstLevelList, 1), (Paths{"C:\\"}));
  EXPECT_EQ(ScreenText(3, 20, 69), Blanks(50)) << ScreenDump();
}

TEST(TreeWalk, LongListingsAndLongPaths) {
  PrepareDrive("scan_limits");
  MapWholeDrive();
  // CUT\LAST is the 1002nd name of its listing, KEPT\LAST the 1001st: every
  // name of a listing is looked at.
  EXPECT_EQ(BranchOf(BranchNumberOf("C:\\CUT")), (Paths{"C:\\CUT", "C:\\CUT\\LAST"}));
  EXPECT_EQ(BranchOf(BranchNumberOf("C:\\KEPT")), (Paths{"C:\\KEPT", "C:\\KEPT\\LAST"}));
  // A path far longer than DOS accepts is mapped like any other.
  const Paths deep = BranchOf(BranchNumberOf("C:\\DEEPDIR"));
  ASSERT_EQ(deep.size(), 12u);
  EXPECT_EQ(deep.back(),
            "C:\\DEEPDIR\\LEVEL002\\LEVEL003\\LEVEL004\\LEVEL005\\LEVEL006\\LEVEL007\\LEVEL008"
            "\\LEVEL009\\LEVEL010\\LEVEL011\\LEVEL012");
  EXPECT_TRUE(TableIsConsistent());
}

TEST(TreeWalk, FirstLevelGrowsAsNeeded) {
  // 499 fill the first 500 entries of the buffer with the root; the 500th
  // and every one after it are taken too.
  for (const auto& [fixture, count] : {std::pair{"scan_full_root", 499}, {"scan_wide_root", 500}}) {
    PrepareDrive(fixture);
    MapFirstLevel();
    EXPECT_EQ(TheScan.FirstLevelCount, count + 1) << fixture;
    EXPECT_EQ(TheScan.FirstLevelBuffer[ListIndex(count + 1)], "C:\\D" + std::to_string(count))
        << fixture;
    EXPECT_EQ(CurrentDirectory('C'), "C:\\") << fixture;
  }
}

// Listings longer than any fixed size: 600 first-level directories, a
// directory of 1,500 subdirectories (the last two hold changed files) and a
// directory of 3,000 files whose changed file is the last.
TEST(TreeWalk, WideListingsAreMappedWhole) {
  PrepareDrive("scan_wide");
  MapWholeDrive();
  EXPECT_EQ(TheScan.FirstLevelCount, 601);
  EXPECT_EQ(TheScan.FirstLevelList[601], "C:\\D600");
  const Paths wide = BranchOf(BranchNumberOf("C:\\D300"));
  ASSERT_EQ(wide.size(), 1u + 1u + 1500u);
  EXPECT_EQ(wide[1], "C:\\D300\\WIDE");
  EXPECT_EQ(wide.back(), "C:\\D300\\WIDE\\S1500");
  EXPECT_EQ(TheScan.MappedCount, 1 + 600 + 1 + 1500 + 1);
  EXPECT_TRUE(TableIsConsistent());
}

TEST(TreeWalk, ProgressShowsTheDirectoryJustStored) {
  PrepareDrive("scan_tree");
  SetColour(Colour::LightCyan, Colour::Blue);
  MapFirstLevel();
  // The first pass ends each line; HID was stored last.
  EXPECT_TRUE(TextAt(3, 20, "C:\\HID", 11, 1));
  EXPECT_EQ(ScreenText(3, 26, 69), Blanks(44));
  EXPECT_EQ(CursorRow(), 4);
  EXPECT_EQ(CursorColumn(), 1);
  PrepareBranchTable();
  MapSecondLevel();
  MapDeeperLevels();
  // The last directory stored is HID\SUB\SUB2; the longer C:\A\B\D before it
  // left nothing behind.
  EXPECT_TRUE(TextAt(3, 20, "C:\\HID\\SUB\\SUB2", 11, 1));
  EXPECT_EQ(ScreenText(3, 35, 69), Blanks(35));
  EXPECT_TRUE(ColoursAt(3, 20, 69, 11, 1));
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(CursorColumn(), 35);
}

TEST(DirectoryTable, StartStateAndPreparedTable) {
  EXPECT_EQ(TheScan.FirstLevelBuffer.size(), 501u);
  EXPECT_TRUE(TheScan.BranchTable.empty());
  TheScan.FirstLevelBuffer[1] = "C:\\";
  TheScan.FirstLevelBuffer[2] = "C:\\DOS";
  TheScan.FirstLevelCount = 2;
  PrepareBranchTable();
  EXPECT_EQ(TheScan.FirstLevelList, (Paths{"", "C:\\", "C:\\DOS"}));
  EXPECT_EQ(TheScan.FirstLevelBuffer, Paths(501));
  ASSERT_EQ(TheScan.BranchTable.size(), 3u);
  EXPECT_EQ(TheScan.BranchTable[2].Size(), 21u);
  EXPECT_EQ(TheScan.BranchSize, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(TheScan.MappedCount, 2);
  TheScan.BranchTable[2].SetPath(1, "C:\\DOS");
  for (int i = 1; i <= 21; ++i)
    AddToBranch(2, "C:\\DOS\\D" + std::to_string(i));
  EXPECT_EQ(TheScan.BranchSize[2], 21);
  EXPECT_EQ(TheScan.MappedCount, 23);
  EXPECT_EQ(TheScan.BranchTable[2].PathAt(22), "C:\\DOS\\D21");
  EXPECT_EQ(TheScan.BranchTable[2].PathAt(2), "C:\\DOS\\D1");
}

}  // namespace
