// Drives that are only read keep little of each directory (a FAT two bits a
// cluster, the subdirectories of each directory, a budget of whole listings)
// and read a listing again when they have let it go. Whatever they keep, the
// directory services answer as mtools reads the images.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/fat/fat_volume.h"
#include "platform/fat/kept_listings.h"
#include "tests/platform/fat/fat_raw_layout.h"
#include "tests/support/fat_test_images.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// The budgets of whole listings the tests run with: none (every listing read
// again once eight others were read), a few, and the default.
constexpr std::size_t Budgets[] = {0, 16 * 1024, DefaultListingBudget};

// Sets the budget for the drives mapped from now on, and puts the default
// back at the end of the test. Every FAT is kept two bits a cluster here,
// however small, as large ones are (the tests' images have small ones).
class BudgetedDrives : public ::testing::Test {
 protected:
  void SetUp() override { SetFatKeptWholeLimit(0); }
  void TearDown() override {
    SetListingBudget(DefaultListingBudget);
    SetFatKeptWholeLimit(UINT64_MAX);
  }
  static void MapWithBudget(std::size_t budget, const std::string& bytes) {
    ResetDrives();
    SetListingBudget(budget);
    MapDriveImage('C', bytes);
    SelectDrive('C');
  }
};

std::string WithName(const std::string& directory, const std::string& name) {
  return directory + (directory.back() == '\\' ? "" : "\\") + name;
}

std::vector<std::string> ListAll(const std::string& pattern, std::uint8_t mask) {
  std::vector<std::string> names;
  for (std::string name = FindFirstEntry(pattern, mask); !name.empty(); name = FindNextEntry()) {
    names.push_back(name);
    if (names.size() > 65536)
      break;  // more than a directory can hold: a search that never ends
  }
  return names;
}

std::string ImageBytes(const FatTestImage& image) {
  // A partition is mapped from the whole disk image, as MapDrive maps it.
  return FileBytes(FixtureImage(image.Fixture));
}

// Every directory of every image, listed, asked about and searched from its
// end, as mtools reads it, with each budget. Directories are visited in the
// order of their names, so each budget lets go of listings all along.
TEST_F(BudgetedDrives, ListingsAnswerAsMtoolsReadsThem) {
  for (const FatTestImage& image : FatTestImages()) {
    if (image.Partition != 0)
      continue;  // the same volume as the first FAT partition
    const auto expected = MtoolsListing(image);
    const std::string bytes = ImageBytes(image);
    for (const std::size_t budget : Budgets) {
      SCOPED_TRACE(image.Fixture + ", budget " + std::to_string(budget));
      MapWithBudget(budget, bytes);
      for (const auto& [directory, entries] : expected) {
        std::vector<std::string> wanted;
        for (const MtoolsEntry& entry : entries) {
          if ((~0x10 & entry.Attributes & 0x16) == 0)
            wanted.push_back(entry.ShortName);
        }
        // Each entry's attribute byte as the search in the open directory
        // finds it, and as a query by its path; the names as the search by
        // path finds them too.
        std::vector<std::string> found;
        const std::string pattern = WithName(directory, "*.*");
        const DirectoryHandle open = OpenDirectoryAt(directory);
        for (EntryFound entryFound = FindFirstIn(open, SearchPatternOf("*.*"), 0x10);
             entryFound.Found; entryFound = FindNextIn()) {
          const std::string name = DisplayNameOf(entryFound.Name);
          found.push_back(name);
          const auto entry =
              std::find_if(entries.begin(), entries.end(),
                           [&name](const MtoolsEntry& e) { return e.ShortName == name; });
          ASSERT_NE(entry, entries.end()) << name;
          EXPECT_EQ(int{entryFound.Attributes}, int{entry->Attributes}) << directory << " " << name;
          EXPECT_EQ(int{GetAttributes(WithName(directory, name))}, int{entry->Attributes});
        }
        EXPECT_EQ(found, wanted) << directory;
        EXPECT_EQ(ListAll(pattern, 0x10), wanted) << directory;
        EXPECT_EQ(FindLastIn(open, SearchPatternOf("*.*"), 0x10),
                  wanted.empty() ? "" : wanted.back())
            << directory;
        // Which attribute bytes the directory's entries hold, as a search of
        // every entry but the label finds them.
        std::vector<bool> bytesFound(0x40, false);
        for (EntryFound entry = FindFirstIn(open, SearchPatternOf("*.*"), 0x37); entry.Found;
             entry = FindNextIn()) {
          if (entry.Attributes < 0x40)
            bytesFound[entry.Attributes] = true;
        }
        for (int attributes = 0; attributes < 0x40; ++attributes) {
          if ((attributes & 0x08) != 0)
            continue;  // the label, which mtools does not list as an entry
          const bool held = std::any_of(
              entries.begin(), entries.end(),
              [attributes](const MtoolsEntry& e) { return e.Attributes == attributes; });
          EXPECT_EQ(bytesFound[static_cast<std::size_t>(attributes)], held)
              << directory << " 0x" << std::hex << attributes;
        }
      }
    }
  }
}

TEST_F(BudgetedDrives, AnOpenSearchGoesOnAfterItsListingWasLetGo) {
  const std::string bytes = ImageBytes(FatTestImages()[2]);
  MapWithBudget(0, bytes);
  const std::vector<std::string> whole = ListAll("C:\\UTIL\\*.*", 0x16);
  ASSERT_EQ(whole.size(), 13u);
  // Between two steps of the search, queries in more directories than the
  // drive keeps listings of (NONE is in none of them): fourteen, so that the
  // search's own directory, read again by the query after them, does not
  // come back to the place it had.
  const char* const elsewhere[] = {"C:\\DOS\\NONE",
                                   "C:\\DOS\\BIN\\NONE",
                                   "C:\\UTIL\\NORMAL\\NONE",
                                   "C:\\UTIL\\NORMAL\\DEEP\\NONE",
                                   "C:\\UTIL\\RO\\NONE",
                                   "C:\\UTIL\\ARCH\\NONE",
                                   "C:\\UTIL\\HID\\NONE",
                                   "C:\\UTIL\\SYSD\\NONE",
                                   "C:\\UTIL\\OLD.DIR\\NONE",
                                   "C:\\HIDDEN\\NONE",
                                   "C:\\HIDDEN\\SUB\\NONE",
                                   "C:\\DATA.OLD\\NONE",
                                   "C:\\DATA.OLD\\INSIDE\\NONE",
                                   "C:\\SYSTEM\\NONE"};
  const auto queryElsewhere = [&elsewhere] {
    for (const char* path : elsewhere)
      EXPECT_EQ(ErrorNumberOf([path] { GetAttributes(path); }), FileNotFoundError) << path;
  };
  // By path, and in the directory opened.
  std::vector<std::string> interleaved{FindFirstEntry("C:\\UTIL\\*.*", 0x16)};
  queryElsewhere();
  for (std::string name; !(name = FindNextEntry()).empty();) {
    interleaved.push_back(name);
    queryElsewhere();
    ASSERT_LE(interleaved.size(), whole.size());
  }
  EXPECT_EQ(interleaved, whole);
  EntryFound found = FindFirstIn(OpenDirectoryAt("C:\\UTIL"), SearchPatternOf("*.*"), 0x16);
  const EntryFound first = found;
  queryElsewhere();
  EXPECT_EQ(found.Attributes, first.Attributes);
  interleaved.assign(1, DisplayNameOf(found.Name));
  while ((found = FindNextIn()).Found) {
    const std::string name = DisplayNameOf(found.Name);
    interleaved.push_back(name);
    queryElsewhere();
    EXPECT_EQ(int{found.Attributes}, int{GetAttributes(WithName("C:\\UTIL", name))}) << name;
    ASSERT_LE(interleaved.size(), whole.size());
  }
  EXPECT_EQ(interleaved, whole);
}

// Paths walked one after the other part from each other anywhere: in a
// name, at a name that is the start of another, by case, by the kind of
// separator, through "." and "..". Each names its own directory.
TEST_F(BudgetedDrives, EachPathNamesItsOwnDirectory) {
  std::string bytes = ImageBytes(FatTestImages()[2]);
  // OLD.DIR becomes NORMALX, a name that NORMAL is the start of; it is empty.
  const std::size_t old = DirectoryEntryAt(bytes, "OLD     DIR");
  ASSERT_NE(old, std::string::npos);
  bytes.replace(old, 11, "NORMALX    ");
  const std::vector<std::string> normal{"DEEP"};
  const std::vector<std::string> none{};
  for (const std::size_t budget : Budgets) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    MapWithBudget(budget, bytes);
    const std::pair<const char*, const std::vector<std::string>*> paths[] = {
        {"C:\\UTIL\\NORMAL\\*.*", &normal},   {"C:\\UTIL\\NORMALX\\*.*", &none},
        {"C:\\UTIL\\NORMAL\\*.*", &normal},   {"C:\\UTIL\\NORMAL\\DEEP\\..\\*.*", &normal},
        {"C:\\UTIL\\NORMALX\\*.*", &none},    {"c:\\util\\normal\\*.*", &normal},
        {"C:/UTIL/NORMALX/*.*", &none},       {"C:\\UTIL\\.\\NORMAL\\*.*", &normal},
        {"C:\\UTIL\\NORMAL\\\\*.*", &normal}, {"C:\\UTIL\\NORMALX\\*.*", &none},
    };
    for (const auto& [pattern, wanted] : paths)
      EXPECT_EQ(ListAll(pattern, 0x10), *wanted) << pattern;
    EXPECT_EQ(ListAll("C:\\UTIL\\NORMAL\\DEEP\\*.*", 0x3F), std::vector<std::string>{"FILE.BIN"});
    EXPECT_EQ(ErrorNumberOf([] { FindFirstEntry("C:\\UTIL\\NORMALY\\*.*", 0x10); }),
              PathNotFoundError);
    EXPECT_EQ(ErrorNumberOf([] { FindFirstEntry("C:\\UTIL\\NORMAL\\DEEP\\FILE.BIN\\*.*", 0x10); }),
              PathNotFoundError);
    // After the failures the walk goes on right.
    EXPECT_EQ(ListAll("C:\\UTIL\\NORMAL\\*.*", 0x10), normal);
  }
}

// Listings of many clusters, their chains in cluster order: 3,000 files
// (the last one changed) and 1,500 subdirectories, read whole with each budget.
TEST_F(BudgetedDrives, LongListingsAreReadWhole) {
  const std::string bytes = FixtureBytes("scan_wide");
  std::vector<std::string> files;
  for (int i = 1; i <= 3000; ++i) {
    const std::string number = std::to_string(i);
    files.push_back("F" + std::string(4 - number.size(), '0') + number + ".TXT");
  }
  for (const std::size_t budget : Budgets) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    MapWithBudget(budget, bytes);
    EXPECT_EQ(ListAll("C:\\D450\\MANY\\*.*", 0x20), files);
    std::vector<std::string> found;
    int changed = 0;
    int readOnlyChanged = 0;
    const DirectoryHandle many = OpenDirectoryAt("C:\\D450\\MANY");
    for (EntryFound entry = FindFirstIn(many, SearchPatternOf("*.*"), 0x20); entry.Found;
         entry = FindNextIn()) {
      found.push_back(DisplayNameOf(entry.Name));
      changed += entry.Attributes == 0x20 ? 1 : 0;
      readOnlyChanged += entry.Attributes == 0x21 ? 1 : 0;
    }
    EXPECT_EQ(found, files);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(readOnlyChanged, 0);
    EXPECT_EQ(int{GetAttributes("C:\\D450\\MANY\\F3000.TXT")}, 0x20);
    EXPECT_EQ(int{GetAttributes("C:\\D450\\MANY\\F1500.TXT")}, 0x00);
    EXPECT_EQ(FindLastIn(many, SearchPatternOf("*.*"), 0x20), "F3000.TXT");
    const std::vector<std::string> subdirectories = ListAll("C:\\D300\\WIDE\\*.*", 0x10);
    ASSERT_EQ(subdirectories.size(), 1500u);
    EXPECT_EQ(subdirectories.back(), "S1500");
    EXPECT_EQ(ListAll("C:\\D300\\WIDE\\S1500\\*.*", 0x10), std::vector<std::string>{"NEW.TXT"});
  }
}

// A directory whose chain runs over the FAT's pieces (a piece holds the
// entries of 65,536 clusters on FAT32) and back, out of order: its second
// cluster is the volume's last, its third one in the first piece.
TEST_F(BudgetedDrives, ChainsRunOverTheFatsPieces) {
  const std::string valid = ImageBytes(FatTestImages()[2]);
  const Layout layout = LayoutOf(valid);
  ASSERT_EQ(layout.FatBits, 32);
  ASSERT_GT(layout.ClusterCount + 2, 65536u) << "the volume has only one piece of FAT";
  MapWithBudget(0, valid);
  const std::vector<std::string> before = ListAll("C:\\UTIL\\*.*", 0x3F);
  ASSERT_FALSE(before.empty());

  std::string bytes = valid;
  const std::size_t util = EntryOffset(bytes, layout, layout.RootCluster, "UTIL       ");
  std::vector<std::uint32_t> chain{FirstCluster(bytes, layout, util)};
  while (!EndsChain(layout, FatEntryOf(bytes, layout, chain.back())))
    chain.push_back(FatEntryOf(bytes, layout, chain.back()));
  // The same clusters' contents (then clusters of end marks) in a new chain:
  // its first cluster, then the volume's last one, then a free one of the
  // first piece, then the rest as they were.
  std::uint32_t lowFree = 2;
  while (FatEntryOf(bytes, layout, lowFree) != 0)
    ++lowFree;
  const std::uint32_t last = layout.ClusterCount + 1;
  ASSERT_EQ(FatEntryOf(bytes, layout, last), 0u);
  std::vector<std::uint32_t> moved{chain.front(), last, lowFree};
  for (std::size_t i = 3; i < chain.size(); ++i)
    moved.push_back(chain[i]);
  std::vector<std::string> contents;
  for (std::size_t i = 0; i < moved.size(); ++i) {
    contents.push_back(i < chain.size()
                           ? valid.substr(ClusterOffset(layout, chain[i]), layout.ClusterBytes)
                           : std::string(layout.ClusterBytes, '\0'));
  }
  for (std::size_t i = 0; i < moved.size(); ++i) {
    bytes.replace(ClusterOffset(layout, moved[i]), layout.ClusterBytes, contents[i]);
    SetFatEntry(bytes, layout, moved[i], i + 1 < moved.size() ? moved[i + 1] : 0x0FFFFFFF);
  }
  for (const std::size_t budget : Budgets) {
    MapWithBudget(budget, bytes);
    EXPECT_EQ(ListAll("C:\\UTIL\\*.*", 0x3F), before) << "budget " << budget;
  }
  // The same chain with a link into a free cluster is damaged.
  SetFatEntry(bytes, layout, last, 0);
  for (const std::size_t budget : Budgets) {
    MapWithBudget(budget, bytes);
    EXPECT_EQ(ErrorNumberOf([] { ListAll("C:\\UTIL\\*.*", 0x3F); }), DeviceIoError)
        << "budget " << budget;
  }
}

}  // namespace
