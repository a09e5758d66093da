// The long names the drives keep beside DOS's 8.3 names, as GetLongName reads
// them: a FAT volume's VFAT names (made by mtools) and case flags, checked
// piece by piece, and a folder drive's host names.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "tests/support/folder_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

using Name = std::optional<std::string>;

TEST(GetLongName, VfatNamesAndCaseFlagsOfAFatVolume) {
  MapDrive('C', FixtureImage("blind_spots"));
  const struct {
    std::string Path;
    Name LongName;
  } cases[] = {
      {"C:\\WORK\\LETTER~1.DOC", "Letter to Ann.doc"},  // two pieces
      {"C:\\README~1.TXT", "Read Me First.txt"},        // in the fixed root
      {"C:\\UTIL\\HIDDEN\\INNER\\SECRET~1.TXT", "Secret Plans.txt"},
      {"C:\\WORK\\NOTES.TXT", "notes.txt"},  // no pieces: the case flags
      {"C:\\AUTOEXEC.BAT", std::nullopt},
      {"C:\\WORK", std::nullopt},
      {"C:\\WORK.OLD", std::nullopt},
      // Entries and pieces past the directory's first cluster (16 slots).
      {"C:\\NAMES\\LONGNA~1.TXT", "Long name number 1.txt"},
      {"C:\\NAMES\\LONGNA~5.TXT", "Long name number 5.txt"},
      {"C:\\NAMES\\LONGNA~6.TXT", "Long name number 6.txt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetLongName(c.Path), c.LongName) << c.Path;
  EXPECT_EQ(ErrorNumberOf([] { GetLongName("C:\\WORK\\NONE.TXT"); }), 53);

  // Asked in the middle of a search, the search goes on where it stood.
  ASSERT_EQ(FindFirstEntry("C:\\NAMES\\*.*", 0x20), "LONGNA~1.TXT");
  EXPECT_EQ(GetLongName("C:\\WORK\\LETTER~1.DOC"), "Letter to Ann.doc");
  EXPECT_EQ(FindNextEntry(), "LONGNA~2.TXT");
}

// Pieces that do not belong to the entry, or do not make a whole name, give
// no long name; a lone half of a surrogate pair reads as U+FFFD.
TEST(GetLongName, PiecesThatDoNotMakeTheEntrysNameAreNone) {
  const std::string image = FixtureBytes("blind_spots");
  // The piece numbered 1 of "Letter to Ann.doc" (its first 13 characters)
  // and the last one before it (".doc").
  const size_t first = image.find(std::string("L\0e\0t\0t\0e\0", 10)) - 1;
  const size_t last = first - 32;
  ASSERT_EQ(image[first], '\x01');
  ASSERT_EQ(image[last], '\x42');
  const struct {
    size_t At;
    std::string Bytes;
    Name LongName;
    std::string Why;
  } cases[] = {
      {first + 13, std::string(1, 0), std::nullopt, "piece 1 carries another checksum"},
      {last, "\x02", std::nullopt, "no piece is marked the last"},
      {last, "\xE5", std::nullopt, "the last piece is deleted"},
      {first, "\x02", std::nullopt, "the piece next to the entry is not number 1"},
      {first + 1, std::string("\x00\xD8", 2),
       "\xEF\xBF\xBD"
       "etter to Ann.doc",
       "a lone high surrogate"},
  };
  for (const auto& c : cases) {
    ResetEverything();
    std::string bytes = image;
    bytes.replace(c.At, c.Bytes.size(), c.Bytes);
    MapDriveImage('C', bytes);
    EXPECT_EQ(GetLongName("C:\\WORK\\LETTER~1.DOC"), c.LongName) << c.Why;
  }
}

// A folder drive's host name, byte for byte, where DOS sees the entry under
// another name; none where DOS sees it under its own.
TEST(GetLongName, HostNamesOfAFolderDrive) {
  const std::string folder = ScratchFolder() + "/c";
  PutHostFile(folder + "/LETTER.DOC");
  PutHostFile(folder + "/notes.txt");
  PutHostFile(folder + "/Long File Name.document");
  PutHostFile(folder + "/caf\xE9.txt");  // not UTF-8
  PutHostFile(folder + "/Old Letters/A.TXT");
  MapDrive('C', folder);
  const struct {
    std::string Path;
    Name LongName;
  } cases[] = {
      {"C:\\LETTER.DOC", std::nullopt},
      {"C:\\NOTES.TXT", "notes.txt"},
      {"C:\\LONGFI~1.DOC", "Long File Name.document"},
      {"C:\\OLDLET~1", "Old Letters"},
      {"C:\\OLDLET~1\\A.TXT", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetLongName(c.Path), c.LongName) << c.Path;
  // The name that is not UTF-8, under whatever alias DOS gives it.
  bool found = false;
  for (std::string name = FindFirstEntry("C:\\*.*", 0x20); !name.empty(); name = FindNextEntry()) {
    if (name.rfind("CAF", 0) == 0 && name != "CAF\xE9.TXT") {
      EXPECT_EQ(GetLongName("C:\\" + name), "caf\xE9.txt") << name;
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

}  // namespace
