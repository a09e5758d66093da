// What the search does not look at: the root's own changed files and the
// directories the mapping passes over, each with its rule, found after the
// search without touching the table, the answer or the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program_flow.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/screen.h"
#include "run/run_values.h"
#include "scan/backup_search.h"
#include "scan/blind_spots.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"
#include "tests/scan/scan_test_support.h"
#include "tests/support/folder_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

TEST(PassOverRule, TheFirstRuleOfTheMappingThatPassesADirectoryOver) {
  using enum PassOverRule;
  const struct {
    std::string Name;
    std::uint8_t Attributes;
    bool FirstLevel;
    std::optional<PassOverRule> Rule;
  } cases[] = {
      // The root's directories: all mapped but those with an extension.
      {"DOS", 0x10, true, std::nullopt},
      {"HIDDEN", 0x12, true, std::nullopt},
      {"SYSTEM", 0x14, true, std::nullopt},
      {"READONLY", 0x11, true, std::nullopt},
      {"ARCHIVE", 0x30, true, std::nullopt},
      {"DATA.OLD", 0x10, true, Extension},
      {"DATA.OLD", 0x12, true, Extension},
      // Below: only exactly 0x10, and no extension.
      {"TEMP", 0x10, false, std::nullopt},
      {"TEMP.1", 0x10, false, Extension},
      {"OLD.DIR", 0x33, false, Extension},
      {"H", 0x12, false, Hidden},
      {"HS", 0x16, false, Hidden},
      {"S", 0x14, false, System},
      {"SR", 0x15, false, System},
      {"R", 0x11, false, ReadOnly},
      {"RA", 0x31, false, ReadOnly},
      {"A", 0x30, false, Archive},
      {"BIT6", 0x50, false, ReservedBits},
      {"BIT7", 0x90, false, ReservedBits},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PassOverRuleOf(c.Name, c.Attributes, c.FirstLevel), c.Rule)
        << c.Name << " " << int{c.Attributes} << (c.FirstLevel ? " in the root" : " below");
  }
  const std::vector<std::string> names = {"root",      "extension", "hidden",        "system",
                                          "read-only", "archive",   "reserved-bits", "below"};
  for (int rule = 0; rule < static_cast<int>(names.size()); ++rule)
    EXPECT_EQ(PassOverRuleName(static_cast<PassOverRule>(rule)), names[static_cast<size_t>(rule)]);
}

struct Expected {
  std::string Path;
  PassOverRule Rule;
  int Attributes;
  std::string Below;
  int ChangedFiles;
};

void ExpectBlindSpots(const std::vector<Expected>& expected) {
  ASSERT_TRUE(TheScan.BlindSpotsFound);
  ASSERT_EQ(TheScan.BlindSpotList.size(), expected.size());
  std::int64_t total = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const BlindSpot& spot = TheScan.BlindSpotList[i];
    const Expected& e = expected[i];
    EXPECT_EQ(spot.Path, e.Path) << i;
    EXPECT_EQ(PassOverRuleName(spot.Rule), PassOverRuleName(e.Rule)) << e.Path;
    EXPECT_EQ(int{spot.Attributes}, e.Attributes) << e.Path;
    EXPECT_EQ(spot.Below, e.Below) << e.Path;
    EXPECT_EQ(spot.ChangedFiles, e.ChangedFiles) << e.Path;
    EXPECT_EQ(spot.Unread, "") << e.Path;
    total += e.ChangedFiles;
  }
  EXPECT_EQ(TheScan.BlindSpotChangedFiles, total);
}

// The places of the blind_spots fixture, in the order they are found.
const std::vector<Expected> FixtureBlindSpots = {
    {"C:\\", PassOverRule::Root, 0, "", 2},
    {"C:\\WORK.OLD", PassOverRule::Extension, 0x10, "", 1},
    {"C:\\WORK.OLD\\SUB", PassOverRule::Below, 0x10, "C:\\WORK.OLD", 1},
    {"C:\\UTIL\\HIDDEN", PassOverRule::Hidden, 0x12, "", 1},
    {"C:\\UTIL\\HIDDEN\\INNER", PassOverRule::Below, 0x10, "C:\\UTIL\\HIDDEN", 1},
    {"C:\\UTIL\\RO", PassOverRule::ReadOnly, 0x11, "", 1},
    {"C:\\UTIL\\SYS", PassOverRule::System, 0x14, "", 1},
    {"C:\\UTIL\\ARCH", PassOverRule::Archive, 0x30, "", 1},
    {"C:\\UTIL\\NEW.DIR", PassOverRule::Extension, 0x10, "", 1},
};

// The root's changed files (not its hidden or read-only ones), a directory
// named with an extension and one below it, and below the first level a
// hidden directory, what lies below it, and a read-only, a system, an
// archive-flagged and an extension-named directory; a directory passed over
// that holds no changed file is not a place of the list. The table, the
// answer and the screen are as the search left them.
TEST(FindBlindSpots, EachPlaceWithItsRuleAndCount) {
  PrepareDrive("blind_spots");
  MapWholeDrive();
  SearchBackupNeeded();
  const std::vector<std::string> backupList =
      UsedEntries(TheScan.BackupList.Paths(), TheScan.BackupCount);
  const int mapped = TheScan.MappedCount;
  EXPECT_EQ(backupList, (std::vector<std::string>{"C:\\HIDROOT", "C:\\WORK"}));
  EXPECT_EQ(mapped, 6) << "the root, HIDROOT, NAMES, UTIL, UTIL\\NEW and WORK";
  const std::string screen = ScreenDump();
  const std::string directory = CurrentDirectory('C');

  FindBlindSpots();
  ExpectBlindSpots(FixtureBlindSpots);
  EXPECT_EQ(UsedEntries(TheScan.BackupList.Paths(), TheScan.BackupCount), backupList);
  EXPECT_EQ(TheScan.MappedCount, mapped);
  EXPECT_TRUE(TableIsConsistent());
  EXPECT_EQ(ScreenDump(), screen);
  EXPECT_EQ(CurrentDirectory('C'), directory);

  // Found once more from the start, not added to what was found.
  FindBlindSpots();
  ExpectBlindSpots(FixtureBlindSpots);
  ResetProgramState();
  EXPECT_FALSE(TheScan.BlindSpotsFound);
  EXPECT_TRUE(TheScan.BlindSpotList.empty());
  EXPECT_EQ(TheScan.BlindSpotChangedFiles, 0);
}

// A directory passed over that cannot be read (its first cluster out of
// range) is a place of its own that says why, and nothing beneath it is
// looked at; the rest is found as before.
TEST(FindBlindSpots, APlaceThatCannotBeReadSaysWhyAndTheRestIsFound) {
  std::string bytes = FixtureBytes("blind_spots");
  const size_t at = DirectoryEntryAt(bytes, "WORK    OLD");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 26] = '\xF0';
  bytes[at + 27] = '\x0F';
  PrepareDriveFromBytes(bytes);
  MapWholeDrive();
  SearchBackupNeeded();
  FindBlindSpots();
  ASSERT_EQ(TheScan.BlindSpotList.size(), FixtureBlindSpots.size() - 1);
  EXPECT_EQ(TheScan.BlindSpotList[1].Path, "C:\\WORK.OLD");
  EXPECT_EQ(TheScan.BlindSpotList[1].Rule, PassOverRule::Extension);
  EXPECT_EQ(TheScan.BlindSpotList[1].ChangedFiles, 0);
  EXPECT_EQ(TheScan.BlindSpotList[1].Unread, "Error 57: Device I/O error");
  EXPECT_EQ(TheScan.BlindSpotList[2].Path, "C:\\UTIL\\HIDDEN") << "nothing below WORK.OLD";
  EXPECT_EQ(TheScan.BlindSpotChangedFiles, 8);
}

// A folder drive: a directory hidden in user.DOSATTRIB, a host name in
// lower case with an extension (LETTERS.OLD to DOS), files without the
// attribute (never backed up, so changed).
TEST(FindBlindSpots, AFolderDrivesPlacesUnderTheirDosNames) {
  const std::string folder = ScratchFolder() + "/c";
  PutHostFile(folder + "/AUTOEXEC.BAT", "x");
  PutHostFile(folder + "/WORK/NOTE.TXT", "x");
  PutHostFile(folder + "/WORK/Letters.old/LETTER.DOC", "x");
  PutHostFile(folder + "/WORK/Letters.old/SUB/A.TXT", "x");
  PutHostFile(folder + "/WORK/SECRET/B.TXT", "x");
  PutHostFile(folder + "/WORK/SECRET/DONE.TXT", "x");
  SetDosAttributeValue(folder + "/WORK/SECRET", "0x12");
  SetDosAttributeValue(folder + "/WORK/SECRET/DONE.TXT", "0x00");
  MapDrive('C', folder);
  SelectDrive('C');
  TheRun.SavedDirectory = CurrentDirectory('C');
  TheRun.RootPath = "C:\\";
  MapWholeDrive();
  SearchBackupNeeded();
  FindBlindSpots();
  ExpectBlindSpots({
      {"C:\\", PassOverRule::Root, 0, "", 1},
      {"C:\\WORK\\LETTERS.OLD", PassOverRule::Extension, 0x10, "", 1},
      {"C:\\WORK\\LETTERS.OLD\\SUB", PassOverRule::Below, 0x10, "C:\\WORK\\LETTERS.OLD", 1},
      {"C:\\WORK\\SECRET", PassOverRule::Hidden, 0x12, "", 1},
  });
}

}  // namespace
