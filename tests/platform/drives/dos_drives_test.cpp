// DOS drives over the fixture images that mkfs.fat and mtools build: listings
// checked against what mtools reports, the find-first rules, current
// directories, errors, and that nothing is ever written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "tests/support/fat_test_images.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

void MapTestImage(char letter, const FatTestImage& image) {
  MapDrive(letter, FixtureImage(image.Fixture), image.Partition);
}

std::string ImageName(const FatTestImage& image) {
  return image.Fixture + ":" + std::to_string(image.Partition);
}

// Every name of a listing, FindFirstEntry then FindNextEntry to the end.
std::vector<std::string> ListAll(const std::string& pattern, std::uint8_t mask) {
  std::vector<std::string> names;
  for (std::string name = FindFirstEntry(pattern, mask); !name.empty(); name = FindNextEntry()) {
    names.push_back(name);
    if (names.size() > 1000)
      break;  // a search that never ends is a fault of its own
  }
  return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The error number an operation throws, or 0 when it does not throw.
std::string WithName(const std::string& directory, const std::string& name) {
  return directory + (directory.back() == '\\' ? "" : "\\") + name;
}

class DrivesTest : public ::testing::Test {};

using FindFirst = DrivesTest;
using CurrentDirectories = DrivesTest;
using DriveErrors = DrivesTest;
using MapDriveCheck = DrivesTest;

// For every directory of every image, each mask and pattern the program uses
// lists what mtools lists, filtered by the rules, in disk order, and each
// entry's attribute byte is the one mattrib reports.
TEST_F(FindFirst, AgreesWithMtoolsOnEveryImage) {
  struct Listing {
    const char* Pattern;
    std::uint8_t Mask;
  };
  const Listing listings[] = {{"*.   ", 0x10}, {"*.   ", 0x17}, {"*.   ", 0x20},
                              {"*.*", 0x10},   {"*.*", 0x17},   {"*.*", 0x20}};
  for (const FatTestImage& image : FatTestImages()) {
    SCOPED_TRACE(ImageName(image));
    auto expected = MtoolsListing(image);
    ASSERT_GE(expected.size(), 15u) << "mdir listed too few directories";
    ResetDrives();
    MapTestImage('C', image);
    SelectDrive('C');
    for (const auto& [directory, entries] : expected) {
      for (const Listing& listing : listings) {
        std::vector<std::string> wanted;
        for (const MtoolsEntry& entry : entries) {
          bool withoutExtension = entry.ShortName.find('.') == std::string::npos;
          bool nameMatches = std::string(listing.Pattern) == "*.*" || withoutExtension;
          bool attributesAllowed = (~listing.Mask & entry.Attributes & 0x16) == 0;
          if (nameMatches && attributesAllowed)
            wanted.push_back(entry.ShortName);
        }
        std::string pattern = WithName(directory, listing.Pattern);
        EXPECT_EQ(ListAll(pattern, listing.Mask), wanted)
            << "pattern '" << pattern << "' mask " << int{listing.Mask};
      }
      for (const MtoolsEntry& entry : entries) {
        std::string path = WithName(directory, entry.ShortName);
        EXPECT_EQ(int{GetAttributes(path)}, int{entry.Attributes}) << path;
      }
    }
  }
}

// The rules, case by case, on the tree every image holds.
TEST_F(FindFirst, PatternsAndMasksFollowTheRules) {
  struct Case {
    const char* Pattern;
    std::uint8_t Mask;
    std::vector<std::string> Names;
  };
  const std::vector<Case> cases{
      // Hidden and system first-level directories and a file without
      // extension, never DATA.OLD, IO.SYS or the label.
      {"C:\\*.   ", 0x17, {"DOS", "DUMMY", "EMPTY", "HIDDEN", "LONGNA~1", "SYSTEM", "UTIL"}},
      // Below the first level: read-only and archive directories come back,
      // hidden and system ones and OLD.DIR do not; files without extension do.
      {"C:\\UTIL\\*.   ", 0x10, {"ARCH", "NOARCH", "NOEXT", "NORMAL", "RO"}},
      // Ordinary and read-only files only.
      {"C:\\UTIL\\*.*", 0x20, {"A.TXT", "B.TXT", "C.TXT", "NOARCH", "NOEXT"}},
      {"C:\\UTIL\\*.*", 0x00, {"A.TXT", "B.TXT", "C.TXT", "NOARCH", "NOEXT"}},
      {"C:\\UTIL\\*.*",
       0x16,
       {"A.TXT", "ARCH", "B.TXT", "C.TXT", "H.TXT", "HID", "NOARCH", "NOEXT", "NORMAL", "OLD.DIR",
        "RO", "S.SYS", "SYSD"}},
      {"C:\\UTIL\\*.*", 0x02, {"A.TXT", "B.TXT", "C.TXT", "H.TXT", "NOARCH", "NOEXT"}},
      {"C:\\UTIL\\*.*", 0x04, {"A.TXT", "B.TXT", "C.TXT", "NOARCH", "NOEXT", "S.SYS"}},
      // '?' matches one character, blanks included; '*' fills its field.
      {"C:\\UTIL\\?.TXT", 0x20, {"A.TXT", "B.TXT", "C.TXT"}},
      {"C:\\UTIL\\?????.*", 0x10, {"A.TXT", "ARCH", "B.TXT", "C.TXT", "NOEXT", "OLD.DIR", "RO"}},
      {"C:\\UTIL\\N*", 0x10, {"NOARCH", "NOEXT", "NORMAL"}},
      {"C:\\UTIL\\*.T*", 0x20, {"A.TXT", "B.TXT", "C.TXT"}},
      {"C:\\UTIL\\*X*.*", 0x20, {"A.TXT", "B.TXT", "C.TXT", "NOARCH", "NOEXT"}},
      {"C:\\UTIL\\OLD.*", 0x10, {"OLD.DIR"}},
      {"C:\\UTIL\\N.", 0x10, {}},
      // The pattern is upper-cased as DOS does; the name must match exactly.
      {"c:\\util\\a.txt", 0x20, {"A.TXT"}},
      {"C:\\UTIL\\A.TX", 0x20, {}},
      // Long names are found by their short names only.
      {"C:\\*.TEX", 0x20, {"ALONGF~1.TEX"}},
      {"C:\\LONGNA~1\\*.*", 0x20, {"ANOTHE~1.TXT"}},
      {"C:\\EMPTY\\*.*", 0x3F, {}},
  };
  for (const FatTestImage& image : FatTestImages()) {
    ResetDrives();
    MapTestImage('C', image);
    SelectDrive('C');
    for (const Case& test : cases) {
      EXPECT_EQ(Sorted(ListAll(test.Pattern, test.Mask)), Sorted(test.Names))
          << ImageName(image) << " pattern '" << test.Pattern << "' mask " << int{test.Mask};
    }
    // The volume label only for a mask with 0x08.
    std::vector<std::string> withLabel = ListAll("C:\\*.*", 0x08);
    ASSERT_FALSE(withLabel.empty()) << ImageName(image);
    EXPECT_EQ(withLabel.front(), image.Label) << ImageName(image);
    for (int mask : {0x00, 0x10, 0x17, 0x20, 0x37}) {
      auto names = ListAll("C:\\*.*", static_cast<std::uint8_t>(mask));
      EXPECT_EQ(std::count(names.begin(), names.end(), image.Label), 0)
          << ImageName(image) << " mask " << mask;
    }
  }
}

TEST_F(FindFirst, NeverReturnsDotEntriesDeletedOrLongNameEntries) {
  for (const FatTestImage& image : FatTestImages()) {
    ResetDrives();
    MapTestImage('C', image);
    for (const char* pattern : {"C:\\*.*", "C:\\UTIL\\*.*", "C:\\DOS\\BIN\\*.*", "C:\\UTIL\\.*",
                                "C:\\UTIL\\?*", "C:\\G*.*", "C:\\UTIL\\G*.*"}) {
      for (std::string name : ListAll(pattern, 0x3F)) {
        EXPECT_NE(name.front(), '.') << ImageName(image) << " " << pattern;
        EXPECT_EQ(name.find("GONE"), std::string::npos) << ImageName(image) << " " << pattern;
        EXPECT_EQ(name.find(' '), std::string::npos) << ImageName(image) << " " << pattern;
        EXPECT_LE(name.size(), 12u) << ImageName(image) << " " << pattern;
      }
    }
  }
}

// A first name byte of 0x05 stands for 0xE5 (which on disk marks a deleted entry).
TEST_F(FindFirst, LeadingByte05ReadsAsE5) {
  for (const FatTestImage& image : FatTestImages()) {
    SCOPED_TRACE(ImageName(image));
    std::string bytes = FileBytes(FixtureImage(image.Fixture));
    std::size_t at = bytes.find("XFILE   TXT");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find("XFILE   TXT", at + 1), std::string::npos);
    bytes[at] = '\x05';
    ResetDrives();
    MapDriveImage('C', bytes);
    EXPECT_EQ(ListAll("C:\\?FILE.TXT", 0x20), std::vector<std::string>{"\xE5"
                                                                       "FILE.TXT"});
    EXPECT_EQ(ListAll("C:\\\xE5*.*", 0x20), std::vector<std::string>{"\xE5"
                                                                     "FILE.TXT"});
    EXPECT_EQ(int{GetAttributes("C:\\\xE5"
                                "FILE.TXT")},
              0x20);
    EXPECT_EQ(ListAll("C:\\X*.*", 0x20), std::vector<std::string>{});
  }
}

// A name of eleven blanks is an entry like any other: it is listed (as one
// blank), it can be named in a path, and the entries after it are listed
// too. Only a first byte of 0x00 ends a directory.
TEST_F(FindFirst, BlankNameIsAnEntryNotTheEnd) {
  for (const FatTestImage& image : FatTestImages()) {
    SCOPED_TRACE(ImageName(image));
    ResetDrives();
    MapTestImage('C', image);
    std::vector<std::string> root = ListAll("C:\\*.*", 0x3F);
    const std::vector<std::string> util = ListAll("C:\\UTIL\\*.*", 0x3F);
    const std::uint8_t fileAttributes = GetAttributes("C:\\UTIL\\A.TXT");

    std::string bytes = FileBytes(FixtureImage(image.Fixture));
    for (const char* name : {"UTIL       ", "A       TXT"}) {
      const std::size_t at = bytes.find(name);
      ASSERT_NE(at, std::string::npos) << name;
      ASSERT_EQ(bytes.find(name, at + 1), std::string::npos) << name;
      bytes.replace(at, 11, std::string(11, ' '));
    }
    ResetDrives();
    MapDriveImage('C', bytes);
    std::replace(root.begin(), root.end(), std::string("UTIL"), std::string(" "));
    EXPECT_EQ(ListAll("C:\\*.*", 0x3F), root);
    std::vector<std::string> blankUtil = util;
    std::replace(blankUtil.begin(), blankUtil.end(), std::string("A.TXT"), std::string(" "));
    EXPECT_EQ(ListAll("C:\\ \\*.*", 0x3F), blankUtil);
    EXPECT_EQ(GetAttributes("C:\\ \\ "), fileAttributes);
    EXPECT_EQ(int{GetAttributes("C:\\ ")}, 0x10);
    SelectDrive('C');
    ChangeDirectory("C:\\ ");
    EXPECT_EQ(CurrentDirectory('C'), "C:\\ ");
    EXPECT_EQ(ListAll("*.*", 0x3F), blankUtil);
  }
}

TEST_F(FindFirst, AttributeQueryDoesNotDisturbTheSearch) {
  MapTestImage('C', FatTestImages()[2]);
  SelectDrive('C');
  std::vector<std::string> whole = ListAll("C:\\UTIL\\*.*", 0x16);
  ASSERT_EQ(whole.size(), 13u);
  std::map<std::string, int> attributesOf;
  for (const std::string& name : whole)
    attributesOf[name] = GetAttributes(WithName("C:\\UTIL", name));
  std::vector<std::string> interleaved{FindFirstEntry("C:\\UTIL\\*.*", 0x16)};
  for (std::string name; !(name = FindNextEntry()).empty();) {
    // Queries that read other directories, and one that fails, between the steps.
    EXPECT_EQ(int{GetAttributes("C:\\DOS\\COMMAND.COM")}, 0x21);
    EXPECT_EQ(int{GetAttributes("C:\\UTIL\\NORMAL\\DEEP\\FILE.BIN")}, 0x20);
    EXPECT_EQ(ErrorNumberOf([] { GetAttributes("C:\\HIDDEN\\NONE"); }), FileNotFoundError);
    EXPECT_EQ(int{GetAttributes(WithName("C:\\UTIL", interleaved.back()))},
              attributesOf[interleaved.back()])
        << interleaved.back();
    interleaved.push_back(name);
    ASSERT_LE(interleaved.size(), whole.size());
  }
  EXPECT_EQ(interleaved, whole);
  EXPECT_EQ(FindNextEntry(), "");
}

// The volume label is an entry of the root too; a directory of the same name
// is still found by its name, and the label only answers when asked for.
TEST_F(FindFirst, DirectoryNamedLikeTheVolumeLabel) {
  MapDrive('C', FixtureImage("fat_label"));
  SelectDrive('C');
  ChangeDirectory("C:\\SETTLE");
  EXPECT_EQ(CurrentDirectory('C'), "C:\\SETTLE");
  EXPECT_EQ(int{GetAttributes("C:\\SETTLE")}, 0x10);
  EXPECT_EQ(ListAll("C:\\SETTLE\\*.*", 0x10), std::vector<std::string>{"SUB"});
  EXPECT_EQ(ListAll("C:\\*.*", 0x10), std::vector<std::string>{"SETTLE"});
  EXPECT_EQ(ListAll("C:\\*.*", 0x08), std::vector<std::string>{"SETTLE"});
  EXPECT_EQ(ListAll("C:\\*.*", 0x18), (std::vector<std::string>{"SETTLE", "SETTLE"}));
}

TEST_F(FindFirst, NewSearchReplacesTheOpenOne) {
  MapTestImage('C', FatTestImages()[0]);
  EXPECT_EQ(FindFirstEntry("C:\\UTIL\\*.*", 0x16), "NORMAL");
  EXPECT_EQ(FindFirstEntry("C:\\DOS\\*.*", 0x16), "BIN");
  EXPECT_EQ(FindNextEntry(), "COMMAND.COM");
  EXPECT_EQ(FindNextEntry(), "");
  EXPECT_EQ(FindNextEntry(), "");
  // A search that finds nothing leaves nothing open.
  EXPECT_EQ(FindFirstEntry("C:\\DOS\\*.*", 0x16), "BIN");
  EXPECT_EQ(FindFirstEntry("C:\\DOS\\NONE.*", 0x16), "");
  EXPECT_EQ(FindNextEntry(), "");
}

TEST_F(CurrentDirectories, ChangeAbsoluteRelativeAndPerDrive) {
  MapTestImage('C', FatTestImages()[0]);
  MapTestImage('D', FatTestImages()[2]);
  SelectDrive('C');
  EXPECT_EQ(CurrentDrive(), 'C');
  EXPECT_EQ(CurrentDirectory('C'), "C:\\");
  struct Step {
    const char* Path;
    const char* Directory;  // of drive C afterwards
  };
  const Step steps[] = {
      {"C:\\UTIL", "C:\\UTIL"},
      {"NORMAL", "C:\\UTIL\\NORMAL"},
      {"..", "C:\\UTIL"},
      {"c:\\util\\normal\\deep", "C:\\UTIL\\NORMAL\\DEEP"},
      {"..\\..\\RO", "C:\\UTIL\\RO"},
      {"\\", "C:\\"},
      {"C:HIDDEN\\SUB", "C:\\HIDDEN\\SUB"},
      {"C:\\DATA.OLD\\", "C:\\DATA.OLD"},
      {"\\Long Name Folder", "C:\\DATA.OLD"},  // long names are not DOS names
      {"C:\\LONGNA~1", "C:\\LONGNA~1"},
      {".", "C:\\LONGNA~1"},
  };
  for (const Step& step : steps) {
    try {
      ChangeDirectory(step.Path);
    } catch (const DosError& error) {
      EXPECT_EQ(error.Number, PathNotFoundError) << step.Path;
    }
    EXPECT_EQ(CurrentDirectory('C'), step.Directory) << step.Path;
  }
  // A relative search runs in the current directory of the drive it names.
  ChangeDirectory("C:\\DOS");
  EXPECT_EQ(ListAll("*.COM", 0x20), std::vector<std::string>{"COMMAND.COM"});
  EXPECT_EQ(ListAll("C:*.*", 0x10), (std::vector<std::string>{"BIN", "COMMAND.COM"}));
  EXPECT_EQ(int{GetAttributes("COMMAND.COM")}, 0x21);

  // Changing the directory of another drive leaves the current drive alone,
  // and each drive keeps its own directory across a change of drive.
  ChangeDirectory("D:\\UTIL\\NORMAL");
  EXPECT_EQ(CurrentDrive(), 'C');
  SelectDrive('D');
  EXPECT_EQ(CurrentDrive(), 'D');
  EXPECT_EQ(CurrentDirectory('D'), "D:\\UTIL\\NORMAL");
  EXPECT_EQ(CurrentDirectory('C'), "C:\\DOS");
  EXPECT_EQ(ListAll("*.*", 0x10), std::vector<std::string>{"DEEP"});
  SelectDrive('c');
  EXPECT_EQ(CurrentDrive(), 'C');
  EXPECT_EQ(CurrentDirectory('C'), "C:\\DOS");
}

// Each failure with its DOS error number and the place that names it.
TEST_F(DriveErrors, NumbersAndPlaces) {
  MapTestImage('C', FatTestImages()[1]);
  SelectDrive('C');
  struct Case {
    const char* What;
    std::function<void()> Operation;
    int Number;
    const char* Place;
  };
  const std::vector<Case> cases{
      {"cd into a file", [] { ChangeDirectory("C:\\DUMMY"); }, 76, "ChangeDirectory C:\\DUMMY"},
      {"cd into a file with an extension", [] { ChangeDirectory("C:\\UTIL\\A.TXT"); }, 76,
       "ChangeDirectory C:\\UTIL\\A.TXT"},
      {"cd into a missing directory", [] { ChangeDirectory("C:\\NOPE"); }, 76,
       "ChangeDirectory C:\\NOPE"},
      {"cd above the root", [] { ChangeDirectory("C:\\.."); }, 76, "ChangeDirectory C:\\.."},
      {"cd through a file", [] { ChangeDirectory("C:\\DUMMY\\X"); }, 76,
       "ChangeDirectory C:\\DUMMY\\X"},
      {"cd with a wildcard", [] { ChangeDirectory("C:\\UT*"); }, 76, "ChangeDirectory C:\\UT*"},
      {"missing file", [] { GetAttributes("C:\\UTIL\\MISSING.TXT"); }, 53,
       "GetAttributes C:\\UTIL\\MISSING.TXT"},
      {"file in a missing directory", [] { GetAttributes("C:\\NOPE\\A.TXT"); }, 76,
       "GetAttributes C:\\NOPE\\A.TXT"},
      {"search in a missing directory", [] { FindFirstEntry("C:\\NOPE\\*.*", 0x20); }, 76,
       "FindFirstEntry C:\\NOPE\\*.*"},
      {"search in a file", [] { FindFirstEntry("C:\\DUMMY\\*.*", 0x20); }, 76,
       "FindFirstEntry C:\\DUMMY\\*.*"},
      {"unmapped drive search", [] { FindFirstEntry("Q:\\*.*", 0x20); }, 68,
       "FindFirstEntry Q:\\*.*"},
      {"unmapped drive attribute", [] { GetAttributes("Q:\\X"); }, 68, "GetAttributes Q:\\X"},
      {"unmapped drive cd", [] { ChangeDirectory("Q:\\"); }, 68, "ChangeDirectory Q:\\"},
      {"unmapped drive select", [] { SelectDrive('Q'); }, 68, "SelectDrive Q:"},
      {"unmapped drive directory", [] { CurrentDirectory('Q'); }, 68, "CurrentDirectory Q:"},
  };
  for (const Case& test : cases) {
    try {
      test.Operation();
      ADD_FAILURE() << test.What << ": no error";
    } catch (const DosError& error) {
      EXPECT_EQ(error.Number, test.Number) << test.What;
      EXPECT_EQ(error.Place, test.Place) << test.What;
      EXPECT_EQ(error.Message, DosErrorMessage(test.Number)) << test.What;
    }
    // A failure changes neither the current drive nor its directory.
    EXPECT_EQ(CurrentDrive(), 'C') << test.What;
    EXPECT_EQ(CurrentDirectory('C'), "C:\\") << test.What;
  }
}

// MapDrive's messages read well after "--drive C=PATH: ".
TEST_F(MapDriveCheck, MessagesSayWhatIsWrong) {
  std::string folder = ScratchFolder();
  std::string floppy = FixtureImage("fat_floppy");
  std::string badSignature = folder + "/bad_signature.img";
  std::string tableWithoutFat = folder + "/no_fat_partition.img";
  std::string empty = folder + "/empty.img";
  {
    std::string bytes = FileBytes(floppy);
    bytes[510] = 0;
    std::ofstream(badSignature, std::ios::binary) << bytes;
    // A partition table with only a Linux partition.
    std::string disk = FileBytes(FixtureImage("fat_disk")).substr(0, 512 * 8);
    disk[446 + 16 + 4] = '\x83';
    std::ofstream(tableWithoutFat, std::ios::binary) << disk;
    std::ofstream(empty, std::ios::binary) << "";
  }
  struct Case {
    std::string Path;
    int Partition;
    std::string Message;
  };
  const std::vector<Case> cases{
      {folder + "/missing.img", 0, "no such file"},
      {folder + "/missing/x.img", 0, "no such file"},
      {floppy + "/x.img", 0, "no such file (a part of the path is not a folder)"},
      // A folder is a drive of its own kind, with no partitions.
      {folder, 2, "a folder has no partitions"},
      {badSignature, 0, "not a FAT volume (bad boot sector signature)"},
      {empty, 0, "not a FAT volume (too short)"},
      {tableWithoutFat, 0, "no FAT partition in the partition table"},
      {FixtureImage("fat_disk"), 1, "partition 1 is not a FAT partition (type 0x83)"},
      {FixtureImage("fat_disk"), 3, "partition 3 is not a FAT partition (type 0x00)"},
      {floppy, 2, "no partition table (the image is a bare volume)"},
      {floppy, 5, "the partition must be 1 to 4"},
  };
  for (const Case& test : cases) {
    try {
      MapDrive('E', test.Path, test.Partition);
      ADD_FAILURE() << test.Path << ":" << test.Partition << " was mapped";
    } catch (const DosError& error) {
      EXPECT_EQ(error.Message, test.Message) << test.Path << ":" << test.Partition;
    }
    EXPECT_FALSE(DriveIsMapped('E')) << test.Path;
  }
  // A failed mapping leaves the drive that was there.
  MapDrive('E', floppy);
  EXPECT_THROW(MapDrive('E', badSignature), DosError);
  EXPECT_TRUE(DriveIsMapped('E'));
  EXPECT_EQ(FindFirstEntry("E:\\*.*", 0x08), "FLOPPY");
}

TEST_F(MapDriveCheck, PartitionedImageFirstFatPartitionOrNamed) {
  for (int partition : {0, 2}) {
    ResetDrives();
    MapDrive('C', FixtureImage("fat_disk"), partition);
    EXPECT_EQ(FindFirstEntry("C:\\*.*", 0x08), "PARTED") << partition;
    EXPECT_EQ(int{GetAttributes("C:\\IO.SYS")}, 0x27) << partition;
  }
  EXPECT_FALSE(DriveIsMapped('D'));
  EXPECT_TRUE(DriveIsMapped('c'));
  ResetDrives();
  EXPECT_FALSE(DriveIsMapped('C'));
}

// A disk whose MBR boot code starts with a jump, as GRUB's does (EB 63 90),
// with zeros where a boot sector's parameter block would be: it is a
// partitioned disk, not a bare volume, since its parameter block does not
// check out. Its FAT partition maps as the first FAT partition and by number.
TEST_F(MapDriveCheck, DiskWhoseBootCodeStartsWithAJump) {
  const std::string volume = FileBytes(FixtureImage("fat_16"));
  MapDrive('C', FixtureImage("fat_16"));
  const std::vector<std::string> expected = ListAll("C:\\*.*", 0x3F);
  ASSERT_FALSE(expected.empty());

  constexpr std::size_t startSector = 2048;
  std::string disk(startSector * 512, '\0');
  const unsigned char code[] = {0xEB, 0x63, 0x90};
  disk.replace(0, 3, reinterpret_cast<const char*>(code), 3);
  // Boot code after the jump's target, as an MBR has it.
  const unsigned char moreCode[] = {0xFA, 0x90, 0x90, 0xF6, 0xC2, 0x80, 0x74, 0x05, 0xF6, 0xC2};
  disk.replace(0x65, sizeof moreCode, reinterpret_cast<const char*>(moreCode), sizeof moreCode);
  const auto put32 = [&disk](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
      disk[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
  };
  disk[446 + 0] = static_cast<char>(0x80);  // active
  disk[446 + 4] = 0x06;                     // FAT16
  put32(446 + 8, startSector);
  put32(446 + 12, static_cast<std::uint32_t>(volume.size() / 512));
  disk[510] = 0x55;
  disk[511] = static_cast<char>(0xAA);
  const std::string path = ScratchFolder() + "/grub-like.img";
  std::ofstream(path, std::ios::binary) << disk << volume;

  for (int partition : {0, 1}) {
    ResetDrives();
    MapDrive('C', path, partition);
    EXPECT_EQ(ListAll("C:\\*.*", 0x3F), expected) << partition;
  }
  ResetDrives();
  MapDriveImage('C', disk + volume);
  EXPECT_EQ(ListAll("C:\\*.*", 0x3F), expected);
}

std::uint64_t Checksum(const std::string& path) {
  std::uint64_t hash = 1469598103934665603ull;
  for (const char byte : FileBytes(path))
    hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
  return hash;
}

// Every operation on every image, and the images are byte for byte the same
// afterwards, modification times included.
TEST_F(MapDriveCheck, ImagesAreNeverWritten) {
  std::map<std::string, std::pair<std::uint64_t, std::filesystem::file_time_type>> before;
  for (const FatTestImage& image : FatTestImages()) {
    std::string path = FixtureImage(image.Fixture);
    before[path] = {Checksum(path), std::filesystem::last_write_time(path)};
  }
  for (const FatTestImage& image : FatTestImages()) {
    ResetDrives();
    MapTestImage('C', image);
    SelectDrive('C');
    for (const auto& [directory, entries] : MtoolsListing(image)) {
      ChangeDirectory(directory);
      for (const std::string& name : ListAll(WithName(directory, "*.*"), 0x3F)) {
        GetAttributes(WithName(directory, name));
      }
    }
    ErrorNumberOf([] { ChangeDirectory("C:\\DUMMY"); });
  }
  ResetDrives();
  for (const auto& [path, state] : before) {
    EXPECT_EQ(Checksum(path), state.first) << path;
    EXPECT_EQ(std::filesystem::last_write_time(path), state.second) << path;
  }
}

}  // namespace
