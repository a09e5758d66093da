// Which handler takes an error: the disk-error box from start-up through the
// first-level pass, the one-line report after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/error_handlers.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/screen.h"
#include "platform/pc/speaker.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"
#include "tests/app/app_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

bool SoundedTheAlarm() {
  const auto tones = ToneLog();
  return tones.size() == 3 && tones[0].FrequencyHz == 125 && tones[0].DurationTicks == 2 &&
         tones[1].FrequencyHz == 150 && tones[1].DurationTicks == 4 &&
         tones[2].FrequencyHz == 125 && tones[2].DurationTicks == 2;
}

// The row that holds the one-line error report, 0 when none.
int ErrorReportRow() {
  for (int row = 1; row <= ScreenRows; ++row) {
    if (ScreenText(row, 1, 6) == "Error ")
      return row;
  }
  return 0;
}

TEST(DiskErrorHandler, FilesWithoutExtensionInTheRootArePassedOver) {
  // D: holds AAA, the file DUMMY, ZZZ and the hidden system file HIDSYS;
  // chosen by the command tail.
  EXPECT_EQ(RunInProcess(RunArguments({"C=spine_order", "D=spine_dummy"}, "\\e\\eq", "/D")), 0);
  EXPECT_FALSE(ShowsTheDiskErrorBox());
  EXPECT_TRUE(ToneLog().empty());
  EXPECT_EQ(TheScan.FirstLevelCount, 3);
  EXPECT_EQ(
      std::vector<std::string>(TheScan.FirstLevelList.begin() + 1, TheScan.FirstLevelList.end()),
      (std::vector<std::string>{"D:\\", "D:\\AAA", "D:\\ZZZ"}));
  EXPECT_EQ(TheScan.MappedCount, 3);
  ASSERT_EQ(TheScan.BackupCount, 1);
  EXPECT_EQ(TheScan.BackupList.PathAt(1), "D:\\AAA");
  // The mapped drive's directory as it was, the starting drive current again.
  EXPECT_EQ(CurrentDirectory('D'), "D:\\");
  EXPECT_EQ(CurrentDrive(), 'C');
}

TEST(DiskErrorHandler, DriveThatFailsWhileTheFirstLevelIsRead) {
  // DOS (the fourth directory on disk) points at a cluster beyond the volume.
  const std::string image = DamagedCopy("spine_order", "DOS        ", 0x0F00);
  EXPECT_EQ(RunInProcess({"--drive", "C=" + image, "--keys", "q"}), 1);
  EXPECT_TRUE(ShowsTheDiskErrorBox());
  EXPECT_TRUE(SoundedTheAlarm());
  EXPECT_EQ(CurrentDirectory('C'), "C:\\UTIL");
}

TEST(DiskErrorHandler, NoLimitOnTheFirstLevel) {
  // 500 first-level directories, and 600, are mapped like 499: no box.
  for (const char* drive : {"C=scan_full_root", "C=scan_wide_root", "C=scan_wide"}) {
    EXPECT_EQ(RunInProcess(RunArguments({drive}, "\\e\\eq")), 0) << drive;
    EXPECT_FALSE(ShowsTheDiskErrorBox()) << drive;
  }
  EXPECT_EQ(TheScan.MappedCount - 1, 600 + 1 + 1500 + 1);
  EXPECT_EQ(TheScan.BackupCount, 4);
}

TEST(UnhandledError, FailureInTheSecondPassGivesTheOneLineReport) {
  // A\B's cluster lies beyond the volume: the first pass never reads B, the
  // deeper pass does, with no handler in force.
  const std::string image = DamagedCopy("scan_tree", "B          ", 0x0F00);
  EXPECT_EQ(RunInProcess({"--drive", "C=" + image, "--keys", "q"}), 1);
  EXPECT_TRUE(ToneLog().empty());
  // The screen is left as it was: the mapping header, and no box.
  EXPECT_TRUE(TextAt(3, 1, "Mapping ", 14, 1));
  EXPECT_TRUE(TextAt(3, 9, "C:\\", 11, 1));
  EXPECT_TRUE(TextAt(3, 12, " Drive: ", 14, 1));
  EXPECT_TRUE(TextAt(3, 20, "C:\\HID\\SUB ", 11, 1));
  EXPECT_NE(ScreenText(4, 11, 40), "    Error Reading Hard Disk...");
  const int row = ErrorReportRow();
  ASSERT_GT(row, 3) << ScreenDump();
  const std::string report = ScreenRowText(row);
  EXPECT_EQ(report.rfind("Error 57: Device I/O error in ", 0), 0u) << report;
  EXPECT_NE(report.find("C:\\A\\B"), std::string::npos) << report;
  EXPECT_TRUE(ColoursAt(row, 1, 30, 7, 0));
}

TEST(UnhandledError, DirectoryThatHoldsItsOwnParentEndsTheRunAndDoesNotHang) {
  // A\B points back at A's cluster: listed as it stands, A\B would hold B
  // again, A\B\B, and so on without end (a branch grows as far as it needs).
  const unsigned clusterOfA = FirstClusterOf("scan_tree", "A          ");
  ASSERT_NE(clusterOfA, 0u);
  const std::string image = DamagedCopy("scan_tree", "B          ", clusterOfA);
  EXPECT_EQ(RunInProcess({"--drive", "C=" + image, "--keys", "q"}), 1);
  const int row = ErrorReportRow();
  ASSERT_GT(row, 3) << ScreenDump();
  EXPECT_EQ(ScreenRowText(row).rfind("Error 57: ", 0), 0u) << ScreenRowText(row);
  EXPECT_TRUE(ToneLog().empty());
}

TEST(UnhandledError, ReportStartsOnANewLineInSevenOnZero) {
  SetColour(Colour::White, Colour::Blue);
  MoveCursor(12, 40);
  PlayTone(440, 1);
  ReportUnhandledError(DosError{71, "FindFirstEntry C:\\X\\*.*", "Disk not ready"});
  EXPECT_TRUE(TextAt(13, 1, "Error 71: Disk not ready in FindFirstEntry C:\\X\\*.*", 7, 0));
  EXPECT_EQ(CursorRow(), 14);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(ToneLog().size(), 1u);
}

}  // namespace
