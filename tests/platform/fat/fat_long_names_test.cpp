// Long names on FAT volumes and folder drives through the DOS services:
// the pieces of a VFAT name laid out, the names VFAT allows,
// case flags; names mtools wrote read back; new files and directories
// made under long names, which mtools lists, fsck.fat finds sound and
// lookups find without case; deleting one takes its pieces too; and a
// folder's host names, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "platform/fat/fat_long_names.h"
#include "tests/support/fat_test_images.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/folder_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The 13 UTF-16 units of a piece, read at the offsets the VFAT layout gives
// them (5 after the order byte, 6 after the checksum, 2 at the end).
std::u16string UnitsOf(const RawEntry& piece) {
  std::u16string units;
  for (const std::size_t at : {1U, 3U, 5U, 7U, 9U, 14U, 16U, 18U, 20U, 22U, 24U, 28U, 30U})
    units += static_cast<char16_t>(piece[at] | piece[at + 1] << 8);
  return units;
}

TEST(LongNamePieces, LaidOutAsVfatHasThem) {
  const struct {
    std::string Name;
    std::u16string Units;
  } names[] = {
      {"a", u"a"},
      {"exactly13char", u"exactly13char"},
      {"fourteen chars", u"fourteen chars"},
      {"Annual Report 2026.txt", u"Annual Report 2026.txt"},
      {"\xC3\x9C"
       "n\xC3\xAF"
       "c\xC3\xB6"
       "d\xC3\xA9.text",
       u"\u00dcn\u00efc\u00f6d\u00e9.text"},
      {"emoji \xF0\x9F\x93\x81 folder", u"emoji \U0001F4C1 folder"},
      {std::string(255, 'x'), std::u16string(255, u'x')},
  };
  for (const auto& [name, expected] : names) {
    SCOPED_TRACE(name);
    const std::optional<std::u16string> units = Utf16OfUtf8(name);
    ASSERT_TRUE(units);
    EXPECT_EQ(*units, expected);
    const std::vector<RawEntry> pieces = LongNamePieces(*units, 0x5A);
    ASSERT_EQ(pieces.size(), (units->size() + 12) / 13);
    // The first on the disk is the last piece, marked so; numbered down to
    // 1 next to the entry; each a piece of a name with the entry's checksum
    // and no cluster.
    std::u16string spelt;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const RawEntry& piece = pieces[pieces.size() - 1 - k];
      EXPECT_EQ(piece[0], (k + 1) | (k + 1 == pieces.size() ? 0x40 : 0));
      EXPECT_EQ(piece[11], 0x0F);
      EXPECT_EQ(piece[12], 0);
      EXPECT_EQ(piece[13], 0x5A);
      EXPECT_EQ(piece[26] | piece[27], 0);
      spelt += UnitsOf(piece);
    }
    // The name, then one NUL when there is room, then 0xFFFF to the end.
    EXPECT_EQ(spelt.substr(0, units->size()), *units);
    if (spelt.size() > units->size()) {
      EXPECT_EQ(spelt[units->size()], u'\0');
      EXPECT_EQ(spelt.find_first_not_of(u'\xFFFF', units->size() + 1), std::u16string::npos);
    }
  }
  EXPECT_EQ(Utf16OfUtf8(std::string("bad \xFF byte")), std::nullopt);
  EXPECT_EQ(Utf16OfUtf8(std::string("overlong \xC0\xAF")), std::nullopt);
  EXPECT_EQ(Utf16OfUtf8(std::string("surrogate \xED\xA0\x80")), std::nullopt);
}

TEST(LongNamePieces, NamesVfatAllowsAndCaseFlags) {
  for (const char* good : {"a", "Annual Report.txt", ".profile", "a;b,c=d+e[f]", "x y"}) {
    EXPECT_TRUE(IsValidLongName(*Utf16OfUtf8(good))) << good;
  }
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "what?", "a:b", "a*", "\"q\"", "<x>", "a|b",
                          "tab\there", "dot.", "blank "}) {
    EXPECT_FALSE(IsValidLongName(*Utf16OfUtf8(bad))) << bad;
  }
  EXPECT_FALSE(IsValidLongName(std::u16string(256, u'x')));
  EXPECT_TRUE(LongNamesEqual(u"Annual Report.TXT", u"annual report.txt"));
  EXPECT_TRUE(LongNamesEqual(u"\u00c9t\u00e9", u"\u00e9T\u00c9"));
  EXPECT_FALSE(LongNamesEqual(u"report.txt", u"report.txt "));

  const struct {
    const char* Stored;
    const char* Shown;
    int Flags;  // -1: none shows it
  } cases[] = {
      {"README  TXT", "readme.txt", 0x18}, {"README  TXT", "readme.TXT", 0x08},
      {"README  TXT", "README.txt", 0x10}, {"README  TXT", "README.TXT", 0x00},
      {"README  TXT", "ReadMe.txt", -1},   {"MAKEFILE   ", "makefile", 0x08},
      {"12345   678", "12345.678", 0x00},
  };
  for (const auto& c : cases) {
    PaddedName stored{};
    std::copy_n(c.Stored, 11, stored.begin());
    const std::optional<std::uint8_t> flags = CaseFlagsShowing(stored, c.Shown);
    EXPECT_EQ(flags ? int{*flags} : -1, c.Flags) << c.Stored << " as " << c.Shown;
  }
}

class LongNamesOnVolumes : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { SetDateAndTime(6, 1, 2024, TimeOfDay{10, 20, 30, 0}); }
};

// The MtoolsEntry of a DOS path in a listing, or a failure.
MtoolsEntry EntryOf(const std::map<std::string, std::vector<MtoolsEntry>>& listing,
                    const std::string& directory, const std::string& shortName) {
  for (const MtoolsEntry& entry : listing.at(directory)) {
    if (entry.ShortName == shortName)
      return entry;
  }
  ADD_FAILURE() << directory << " holds no " << shortName;
  return {};
}

TEST_P(LongNamesOnVolumes, MadeReadFoundAndDeleted) {
  const WriteTestVolume& volume = WriteTestVolumes()[static_cast<std::size_t>(GetParam())];
  SCOPED_TRACE(volume.Name);
  const std::string scratch = ScratchFolder();
  const std::string image = scratch + "/long.img";
  MakeWriteTestVolume(volume, image, true);
  ASSERT_EQ(RunCommand("echo x > " + scratch + "/lower && mcopy -i '" + image + "' " + scratch +
                       "/lower ::/readme.txt"),
            0);
  EnableDriveWriting();
  MapDrive('C', image);

  // What mtools wrote: pieces, and case flags.
  EXPECT_EQ(GetLongName("C:\\OLDDIR\\ALONGF~1.TEX"), "a long file name.text");
  EXPECT_EQ(GetLongName("C:\\LONGDI~1"), "Long Directory Name");
  EXPECT_EQ(GetLongName("C:\\README.TXT"), "readme.txt");
  EXPECT_EQ(GetLongName("C:\\OLD.TXT"), std::nullopt);
  EXPECT_EQ(FindLongNamedEntry("C:\\OLDDIR", "A Long File Name.TEXT"), "ALONGF~1.TEX");
  EXPECT_EQ(FindLongNamedEntry("C:\\", "long directory name"), "LONGDI~1");
  EXPECT_EQ(FindLongNamedEntry("C:\\", "old.txt"), "OLD.TXT") << "an 8.3 name names its entry";
  EXPECT_EQ(FindLongNamedEntry("C:\\", "no such name"), std::nullopt);

  // New ones: the name asked for when it is free, else an alias; a long
  // directory name, a file in it, a name of 20 pieces, one of case only.
  const std::string directory = MakeLongNamedDirectory("C:\\", "LONGDI~1", "Reports of 2026");
  EXPECT_EQ(directory, "REPORT~1");
  const LongNamedFile annual =
      CreateLongNamedFile("C:\\REPORT~1", "ANNUAL~1.TXT", "Annual Report 2026.txt", 0x00);
  EXPECT_EQ(annual.Name, "ANNUAL~1.TXT");
  WriteFile(annual.Handle, BytesOf("annual\n"), 7);
  CloseFile(annual.Handle);
  const std::string longest(255, 'L');
  const LongNamedFile longestFile = CreateLongNamedFile("C:\\REPORT~1", "LLLLLL~1", longest);
  CloseFile(longestFile.Handle);
  const LongNamedFile lower = CreateLongNamedFile("C:\\REPORT~1", "NOTES.TXT", "notes.txt");
  CloseFile(lower.Handle);
  EXPECT_EQ(GetLongName("C:\\REPORT~1\\NOTES.TXT"), "notes.txt");
  EXPECT_EQ(GetLongName("C:\\REPORT~1\\ANNUAL~1.TXT"), "Annual Report 2026.txt");
  EXPECT_EQ(FindLongNamedEntry("C:\\REPORT~1", "annual report 2026.TXT"), "ANNUAL~1.TXT");
  EXPECT_EQ(
      ErrorNumberOf([] { CreateLongNamedFile("C:\\REPORT~1", "X.TXT", "ANNUAL REPORT 2026.txt"); }),
      FileExistsError);
  EXPECT_EQ(ErrorNumberOf([] { CreateLongNamedFile("C:\\REPORT~1", "X.TXT", "what?"); }),
            BadFileNameError);
  EXPECT_EQ(ErrorNumberOf([] { CreateLongNamedFile("C:\\", "X.TXT", "not \xFF UTF-8"); }),
            BadFileNameError);
  ResetDrives();

  const FsckReport fsck = RunFsck(image);
  EXPECT_EQ(fsck.Status, 0) << fsck.Output;
  EXPECT_TRUE(fsck.Findings.empty()) << fsck.Output;
  const auto listing = MtoolsListingOf(image);
  EXPECT_EQ(EntryOf(listing, "C:\\", "REPORT~1").LongName, "Reports of 2026");
  EXPECT_EQ(EntryOf(listing, "C:\\REPORT~1", "ANNUAL~1.TXT").LongName, "Annual Report 2026.txt");
  EXPECT_EQ(EntryOf(listing, "C:\\REPORT~1", "LLLLLL~1").LongName, longest);
  EXPECT_EQ(EntryOf(listing, "C:\\REPORT~1", "notes.txt").LongName, "") << "case flags only";
  ASSERT_EQ(RunCommand("mcopy -n -i '" + image + "' '::/Reports of 2026/Annual Report 2026.txt' " +
                       scratch + "/back"),
            0);
  EXPECT_EQ(FileBytes(scratch + "/back"), "annual\n");

  // Deleted: the pieces go with the entry.
  EnableDriveWriting();
  MapDrive('C', image);
  DeleteFile("C:\\REPORT~1\\ANNUAL~1.TXT");
  DeleteFile("C:\\REPORT~1\\LLLLLL~1");
  EXPECT_EQ(FindLongNamedEntry("C:\\REPORT~1", "Annual Report 2026.txt"), std::nullopt);
  ResetDrives();
  const FsckReport after = RunFsck(image);
  EXPECT_EQ(after.Status, 0) << after.Output;
  EXPECT_TRUE(after.Findings.empty()) << after.Output;
  const auto left = MtoolsListingOf(image);
  ASSERT_EQ(left.at("C:\\REPORT~1").size(), 1u);
  EXPECT_EQ(left.at("C:\\REPORT~1").front().ShortName, "notes.txt");
}

// In a group commit, as RESTORE makes its files: until the file is closed
// its pieces are held as deleted entries with its entry, so a commit while
// it is written puts neither on the disk (only its data, reached from
// nothing); at the close they appear together.
TEST_P(LongNamesOnVolumes, MadeInAGroupAppearWithTheirEntryAtTheClose) {
  const WriteTestVolume& volume = WriteTestVolumes()[static_cast<std::size_t>(GetParam())];
  SCOPED_TRACE(volume.Name);
  const std::string image = ScratchFolder() + "/group.img";
  MakeWriteTestVolume(volume, image, true);
  EnableDriveWriting();
  MapDrive('C', image);
  BeginDriveWriteGroup('C');
  const LongNamedFile made =
      CreateLongNamedFile("C:\\OLDDIR", "AFILEM~1.TXT", "A file made in a group.txt");
  WriteFile(made.Handle, BytesOf(std::string(3000, 'g')), 3000);
  CommitDriveWrites('C');
  const FsckReport meanwhile = RunFsck(image);
  for (const std::string& line : meanwhile.Findings) {
    EXPECT_TRUE(line.rfind("Reclaimed ", 0) == 0 || line == "Leaving filesystem unchanged." ||
                line.rfind("Free cluster summary", 0) == 0 ||
                line.rfind("  Auto-correcting", 0) == 0)
        << meanwhile.Output;
  }
  const auto listing = MtoolsListingOf(image);
  for (const MtoolsEntry& entry : listing.at("C:\\OLDDIR"))
    EXPECT_NE(entry.LongName, "A file made in a group.txt") << "on the disk before its close";
  CloseFile(made.Handle);
  EndDriveWriteGroup('C');
  ResetDrives();
  const FsckReport after = RunFsck(image);
  EXPECT_EQ(after.Status, 0) << after.Output;
  EXPECT_TRUE(after.Findings.empty()) << after.Output;
  EXPECT_EQ(EntryOf(MtoolsListingOf(image), "C:\\OLDDIR", "AFILEM~1.TXT").LongName,
            "A file made in a group.txt");
}

INSTANTIATE_TEST_SUITE_P(EveryFatType, LongNamesOnVolumes, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& type) {
                           return WriteTestVolumes()[static_cast<std::size_t>(type.param)].Name;
                         });

// A folder's long names are its host names, byte for byte: found only by
// their own bytes, made under any bytes the host allows.
TEST(LongNamesOnFolders, HostNamesByteForByte) {
  const std::string folder = ScratchFolder() + "/drive";
  PutHostFile(folder + "/Annual Report.txt", "a");
  PutHostFile(folder + "/readme.txt", "r");
  PutHostFile(folder + "/PLAIN.TXT", "p");
  EnableDriveWriting();
  MapDrive('C', folder);
  EXPECT_EQ(GetLongName("C:\\ANNUAL~1.TXT"), "Annual Report.txt");
  EXPECT_EQ(GetLongName("C:\\README.TXT"), "readme.txt");
  EXPECT_EQ(GetLongName("C:\\PLAIN.TXT"), std::nullopt);
  EXPECT_EQ(FindLongNamedEntry("C:\\", "Annual Report.txt"), "ANNUAL~1.TXT");
  EXPECT_EQ(FindLongNamedEntry("C:\\", "annual report.txt"), std::nullopt);
  const std::string odd = "caf\xE9 (latin-1).txt";
  const LongNamedFile made = CreateLongNamedFile("C:\\", "ANNUAL~1.TXT", odd);
  EXPECT_EQ(made.Name, "CAF_(L~1.TXT") << "the name asked for is taken: an alias";
  WriteFile(made.Handle, BytesOf("odd"), 3);
  CloseFile(made.Handle);
  EXPECT_EQ(FileBytes(folder + "/" + odd), "odd");
  EXPECT_EQ(MakeLongNamedDirectory("C:\\", "NEWDIR", "New Folder"), "NEWDIR");
  EXPECT_TRUE(fs::is_directory(folder + "/New Folder"));
  EXPECT_EQ(ErrorNumberOf([] { MakeLongNamedDirectory("C:\\", "X", "a/b"); }), BadFileNameError);
  EXPECT_EQ(ErrorNumberOf([] { MakeLongNamedDirectory("C:\\", "X", "New Folder"); }),
            FileExistsError);
  ResetDrives();
}

}  // namespace
