// DIR and ATTRIB on volumes that mkfs.fat and mtools made, checked against
// what mdir and mattrib say of the same volumes and against the image bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dos/shell/interpreter.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/console.h"
#include "tests/support/dos_runs.h"
#include "tests/support/fat_test_images.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/folder_test_support.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// A newline ends a line and is not kept. Text that ends in one gives no extra empty line, but a
// blank line in the middle stays as "": "a\n\nb\n" gives "a", "", "b". Empty text gives no lines
// at all.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// For text that is empty or all blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so
// the whole text is erased. "README  " has its last letter at 5 and is cut from 6 on.
std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Joins the groups of digits that mdir sets apart with blanks, so its figures compare with DIR's,
// which have none: "1 457 664" becomes "1457664".
std::string DigitsOf(const std::string& text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9')
      digits += c;
  }
  return digits;
}

// mdir's entries of one directory as DIR shows them, and its counts.
struct MdirListing {
  // The figures below stay text, and stay empty when mdir printed no such line; the tests check
  // for that before they turn one into a number.
  std::vector<std::string> EntryLines;
  std::string FileCount;
  std::string ByteCount;
  std::string FreeBytes;
};

// mdir writes "2027-01-03  23:59": DIR writes the same entry as
// "01-03-27  11:59p". The name, extension and size columns are DOS's own.
MdirListing MdirOf(const std::string& mtoolsImage, const std::string& mtoolsDirectory, bool all) {
  MdirListing listing;
  // Group 1 takes the name, extension and size columns with the blanks after them, so it can be
  // copied unchanged. Groups 2 to 4 are year, month and day, 5 and 6 the hour and minute. The tail
  // of the pattern drops the long name that mdir may add.
  static const std::regex entryLine(
      R"(^(.{8} .{3} +(?:<DIR>|[0-9]+) +)([0-9]{4})-([0-9]{2})-([0-9]{2}) +([0-9]+):([0-9]{2}).*$)");
  static const std::regex countLine(R"(^ +([0-9]+) files? +([0-9 ]+) bytes$)");
  static const std::regex freeLine(R"(^ +([0-9 ]+) bytes free$)");
  const std::string output =
      CommandOutput("mdir " + std::string(all ? "-a " : "") + "-i " + ShellQuoted(mtoolsImage) +
                    " " + ShellQuoted(mtoolsDirectory));
  for (const std::string& line : LinesOf(output)) {
    std::smatch match;
    if (std::regex_match(line, match, entryLine)) {
      const int hours = std::stoi(match[5]);
      // The 12-hour clock has no hour 0: 0 and 12 both become 12, and 23 becomes 11. Which half of
      // the day it is comes from the 24-hour value below, so 0:00 is 12:00a and 12:30 is 12:30p.
      const int twelve = hours % 12 == 0 ? 12 : hours % 12;
      // An hour of one digit gets a blank in front, so that 14:07 becomes " 2:07p" and the column
      // keeps its width.
      std::string time = (twelve < 10 ? " " : "") + std::to_string(twelve) + ":" + match[6].str() +
                         (hours < 12 ? "a" : "p");
      // DIR puts the month first and shows two digits of the year, so the century is cut off:
      // 2027-01-03 becomes 01-03-27.
      listing.EntryLines.push_back(match[1].str() + match[3].str() + "-" + match[4].str() + "-" +
                                   match[2].str().substr(2) + "  " + time);
    } else if (std::regex_match(line, match, countLine)) {
      listing.FileCount = match[1];
      listing.ByteCount = DigitsOf(match[2]);
    } else if (std::regex_match(line, match, freeLine)) {
      listing.FreeBytes = DigitsOf(match[1]);
    }
  }
  return listing;
}

// DIR's output cut into its parts.
struct DirOutput {
  std::vector<std::string> Head;  // up to the blank line after " Directory of"
  std::vector<std::string> EntryLines;
  std::string FileCount;
  std::string ByteCount;
  std::string FreeBytes;
};

// Made for the listing of one directory. The head ends at the first " Directory of" line, so with
// /S the heads of later directories would land among the entry lines, and the last count line
// read, the total, would replace those before it. Without a " Directory of" line everything is
// head.
DirOutput PartsOf(const std::string& output) {
  DirOutput parts;
  static const std::regex countLine(R"(^ +([0-9]+) file\(s\) +([0-9]+) bytes$)");
  static const std::regex freeLine(R"(^ +([0-9]+) bytes free$)");
  const std::vector<std::string> lines = LinesOf(output);
  std::size_t at = 0;
  for (; at < lines.size(); ++at) {
    parts.Head.push_back(lines[at]);
    if (lines[at].rfind(" Directory of ", 0) == 0) {
      // The blank line belongs to the head as well. The listing test counts on it: the last line
      // of the head is empty and the one before it names the directory.
      if (at + 1 < lines.size())
        parts.Head.push_back(lines[++at]);
      // The break passes over the loop's own step, so the index is moved here past the last line
      // taken into the head.
      ++at;
      break;
    }
  }
  for (; at < lines.size(); ++at) {
    std::smatch match;
    if (std::regex_match(lines[at], match, countLine)) {
      parts.FileCount = match[1];
      parts.ByteCount = match[2];
    } else if (std::regex_match(lines[at], match, freeLine)) {
      parts.FreeBytes = match[1];
    } else {
      // Whatever is neither a count nor a free line is kept, so a message such as "File not found"
      // turns up here and can be compared like an entry.
      parts.EntryLines.push_back(lines[at]);
    }
  }
  return parts;
}

// The names DIR listed, from the name and extension columns.
std::vector<std::string> ListedNames(const std::string& output) {
  // The name stands in columns 0 to 7 and the extension in 9 to 11, both filled with blanks.
  // "README   TXT" becomes README.TXT, while an entry with a blank extension, such as UTIL, gets
  // no dot. The order is the one DIR listed.
  std::vector<std::string> names;
  for (const std::string& line : PartsOf(output).EntryLines) {
    // A shorter line cannot hold both columns, and substr would throw for one that ends before
    // column 9.
    if (line.size() < 12)
      continue;
    std::string name = WithoutTrailingBlanks(line.substr(0, 8));
    const std::string extension = WithoutTrailingBlanks(line.substr(9, 3));
    if (!extension.empty())
      name += "." + extension;
    names.push_back(name);
  }
  return names;
}

// Maps a scratch copy of a fixture volume as C: and keeps the path of that copy, so a test can run
// a DOS line and then look at the same image with mtools or byte by byte.
class DirectoryCommands : public ::testing::Test {
 protected:
  // Works on a copy, since the drive is mapped with writing enabled and the fixture itself must
  // stay as it is for other tests. copy_file fails when the target exists, so one name cannot be
  // copied twice into the same folder.
  void MapFixture(const std::string& name, int partition = 0) {
    EnableDriveWriting();
    ImagePath = ScratchFolder() + "/" + name + ".img";
    std::filesystem::copy_file(FixtureImage(name), ImagePath);
    MapDrive('C', ImagePath, partition);
    SelectDrive('C');
  }
  // Everything put back, then the fixture mapped as C:; returns how mtools
  // names its volume (IMAGE, or IMAGE@@OFFSET for a partition).
  std::string MapFixtureAnew(const FatTestImage& fixture) {
    ResetEverything();
    MapFixture(fixture.Fixture, fixture.Partition);
    // mtools finds a partition by its byte offset in the image file, while MapDrive is given the
    // partition's number; both must mean the same volume, or the comparisons are worthless.
    return fixture.Offset == 0 ? ImagePath : ImagePath + "@@" + std::to_string(fixture.Offset);
  }
  // The image behind C:. Tests read its bytes before and after a command to show what was written.
  std::string ImagePath;
};

// Every directory of every fixture volume, with and without /A: the entry
// lines mdir shows (its columns, its dates and times in DOS's form), in the
// same order, the same count and bytes, and the same bytes free.
TEST_F(DirectoryCommands, ListingsAreMdirsInDosForm) {
  for (const FatTestImage& fixture : FatTestImages()) {
    SCOPED_TRACE(fixture.Fixture + " partition " + std::to_string(fixture.Partition));
    const std::string mtoolsImage = MapFixtureAnew(fixture);
    const auto directories = MtoolsListing(fixture);
    // Without this a listing that came back empty would skip the loop, and the test would pass
    // with nothing compared.
    ASSERT_GT(directories.size(), 10u);
    for (const auto& [directory, entries] : directories) {
      // Cuts off the three characters of "C:\" and turns the backslashes, so C:\UTIL\NORMAL
      // becomes ::/UTIL/NORMAL and the root becomes "::/".
      std::string mtoolsDirectory = "::/" + directory.substr(3);
      std::replace(mtoolsDirectory.begin(), mtoolsDirectory.end(), '\\', '/');
      for (const bool all : {false, true}) {
        SCOPED_TRACE(directory + (all ? " /A" : ""));
        const MdirListing expected = MdirOf(mtoolsImage, mtoolsDirectory, all);
        const DosRun run = RunDosLine("DIR " + directory + (all ? " /A" : ""));
        const DirOutput shown = PartsOf(run.Output);
        // Where mdir shows no entry, DIR must fail with its message and exit code 1. There are no
        // counts to compare then, hence the continue.
        if (expected.EntryLines.empty()) {
          EXPECT_EQ(run.ExitCode, 1);
          EXPECT_EQ(shown.EntryLines, std::vector<std::string>{"File not found"});
          continue;
        }
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_EQ(shown.EntryLines, expected.EntryLines) << run.Output;
        EXPECT_EQ(shown.FileCount, expected.FileCount);
        EXPECT_EQ(shown.ByteCount, expected.ByteCount);
        // Has to be fatal: stoull throws on empty text.
        ASSERT_FALSE(shown.FreeBytes.empty()) << run.Output;
        // One cluster of a 1.44 MB diskette is never used by our writer
        // (its FAT12 entry straddles two blocks), so it is not free to us.
        const unsigned long long unused = fixture.Fixture == "fat_floppy" ? 512 : 0;
        // On the diskette DIR must report exactly 512 bytes less than mdir; on the other volumes
        // the two figures are equal.
        EXPECT_EQ(std::stoull(shown.FreeBytes) + unused, std::stoull(expected.FreeBytes));
        EXPECT_EQ(shown.Head.back(), "");
        EXPECT_EQ(shown.Head[shown.Head.size() - 2], " Directory of " + directory);
      }
    }
  }
}

// A volume whose every figure is known: each line of the listing, the wide
// listing and the listing of the whole tree, as DOS lays them out.
class KnownVolume : public DirectoryCommands {
 protected:
  // Builds the tree on the host, stamps it, copies it into a new FAT16 image and maps that. A
  // failed ASSERT in here keeps the test body from running, so the tests can take the volume as
  // complete.
  void SetUp() override {
    DirectoryCommands::SetUp();
    const std::string folder = ScratchFolder();
    ImagePath = folder + "/known.img";
    const std::string tree = folder + "/tree";
    std::filesystem::create_directories(tree + "/UTIL");
    PutHostFile(tree + "/README.TXT", "twenty-three bytes here");
    PutHostFile(tree + "/MIDNIGHT");
    PutHostFile(tree + "/NOON.DAT", std::string(1000, 'n'));
    PutHostFile(tree + "/UTIL/TOOL.EXE", std::string(123456, 't'));
    PutHostFile(tree + "/UTIL/SECRET.SYS", "s");
    // The stamps come after all files are made, because making a file in UTIL changes the time of
    // UTIL itself. They are set in UTC, and mcopy below runs in UTC too, so the listed times don't
    // depend on the host's time zone.
    const std::string stamps =
        "cd " + ShellQuoted(tree) +
        " && TZ=UTC touch -d '1993-03-05 14:07:30' README.TXT"
        " && TZ=UTC touch -d '1999-12-31 00:00:00' MIDNIGHT"
        " && TZ=UTC touch -d '2000-01-01 12:30:00' NOON.DAT"
        " && TZ=UTC touch -d '1994-06-07 09:05:00' UTIL/TOOL.EXE UTIL/SECRET.SYS"
        " && TZ=UTC touch -d '1994-06-07 23:59:58' UTIL";
    ASSERT_EQ(RunCommand(stamps), 0);
    // The -m switch keeps the times of the host files; without it the copies would carry the time
    // of the test run.
    const std::string mtools = "TZ=UTC mcopy -m -i " + ShellQuoted(ImagePath) + " ";
    // Clusters of one sector give a volume of 4096 KB close to 8192 of them, well above the 4085
    // that FAT16 needs. The serial number given here is the one the listings show as 1993-0305.
    ASSERT_EQ(RunCommand("mkfs.fat -C -F 16 -s 1 -r 64 -i 19930305 -n SHOWCASE " +
                         ShellQuoted(ImagePath) + " 4096"),
              0);
    // UTIL is copied before the files so that its entry comes ahead of theirs: DIR lists entries
    // as they stand in the directory, and the expected listings begin with UTIL.
    ASSERT_EQ(RunCommand(mtools + "-s " + ShellQuoted(tree + "/UTIL") + " ::/"), 0);
    for (const char* name : {"README.TXT", "MIDNIGHT", "NOON.DAT"})
      ASSERT_EQ(RunCommand(mtools + ShellQuoted(tree + "/" + name) + " ::/"), 0);
    // Hidden and system, so that the listings differ with and without /A: UTIL counts 4 entries
    // with it and 3 without.
    ASSERT_EQ(RunCommand("mattrib -i " + ShellQuoted(ImagePath) + " +h +s ::/UTIL/SECRET.SYS"), 0);
    // Taken from mdir rather than written down as a number, and read before the image is mapped.
    FreeBytes = MdirOf(ImagePath, "::/", true).FreeBytes;
    ASSERT_FALSE(FreeBytes.empty());
    EnableDriveWriting();
    MapDrive('C', ImagePath);
    SelectDrive('C');
  }
  // The bytes free line with mdir's figure.
  std::string FreeLine() const {
    // The figure is set flush right in 28 columns, so one of seven digits gets 21 blanks in front.
    return std::string(28 - FreeBytes.size(), ' ') + FreeBytes + " bytes free\n";
  }
  std::string FreeBytes;
};

// The times cover the corners of the 12-hour clock: midnight is 12:00a, half past noon 12:30p,
// 14:07 is 2:07p. Directories count as files but add no bytes: UTIL and three files make 4, and 23
// + 0 + 1000 makes 1023.
TEST_F(KnownVolume, ListingAsDosLaysItOut) {
  const DosRun run = RunDosLine("dir");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Output,
            "\n"
            " Volume in drive C is SHOWCASE\n"
            " Volume Serial Number is 1993-0305\n"
            " Directory of C:\\\n"
            "\n"
            "UTIL         <DIR>     06-07-94  11:59p\n"
            "README   TXT        23 03-05-93   2:07p\n"
            "MIDNIGHT             0 12-31-99  12:00a\n"
            "NOON     DAT      1000 01-01-00  12:30p\n"
            "        4 file(s)       1023 bytes\n" +
                FreeLine());

  // In a subdirectory "." and ".." are counted too, so two files make 4 file(s), with 123456 + 1
  // bytes. With /A the hidden SECRET.SYS is among them.
  const DosRun inside = RunDosLine("DIR UTIL /A");
  EXPECT_EQ(inside.Output,
            "\n"
            " Volume in drive C is SHOWCASE\n"
            " Volume Serial Number is 1993-0305\n"
            " Directory of C:\\UTIL\n"
            "\n"
            ".            <DIR>     06-07-94  11:59p\n"
            "..           <DIR>     06-07-94  11:59p\n"
            "SECRET   SYS         1 06-07-94   9:05a\n"
            "TOOL     EXE    123456 06-07-94   9:05a\n"
            "        4 file(s)     123457 bytes\n" +
                FreeLine());
}

// In the wide form a name takes 16 columns, with directories in brackets, and the last name of the
// line has no blanks after it. The counts are those of the long listing.
TEST_F(KnownVolume, WideListingAndTheWholeTree) {
  const DosRun wide = RunDosLine("DIR/W");
  EXPECT_EQ(wide.Output,
            "\n"
            " Volume in drive C is SHOWCASE\n"
            " Volume Serial Number is 1993-0305\n"
            " Directory of C:\\\n"
            "\n"
            "[UTIL]          README.TXT      MIDNIGHT        NOON.DAT\n"
            "        4 file(s)       1023 bytes\n" +
                FreeLine());

  // With /S each directory has its own count, and the bytes free come once, after the total: 4 + 3
  // = 7 files and 1023 + 123456 = 124479 bytes. SECRET.SYS is left out of both, as /A is not
  // given.
  const DosRun tree = RunDosLine("DIR \\ /S");
  EXPECT_EQ(tree.Output,
            "\n"
            " Volume in drive C is SHOWCASE\n"
            " Volume Serial Number is 1993-0305\n"
            "\n"
            " Directory of C:\\\n"
            "\n"
            "UTIL         <DIR>     06-07-94  11:59p\n"
            "README   TXT        23 03-05-93   2:07p\n"
            "MIDNIGHT             0 12-31-99  12:00a\n"
            "NOON     DAT      1000 01-01-00  12:30p\n"
            "        4 file(s)       1023 bytes\n"
            "\n"
            " Directory of C:\\UTIL\n"
            "\n"
            ".            <DIR>     06-07-94  11:59p\n"
            "..           <DIR>     06-07-94  11:59p\n"
            "TOOL     EXE    123456 06-07-94   9:05a\n"
            "        3 file(s)     123456 bytes\n"
            "\n"
            "Total files listed:\n"
            "        7 file(s)     124479 bytes\n" +
                FreeLine());

  // Only the directories that hold a match are shown.
  const DosRun exe = RunDosLine("DIR *.EXE /S /W");
  EXPECT_EQ(exe.Output,
            "\n"
            " Volume in drive C is SHOWCASE\n"
            " Volume Serial Number is 1993-0305\n"
            "\n"
            " Directory of C:\\UTIL\n"
            "\n"
            "TOOL.EXE\n"
            "        1 file(s)     123456 bytes\n"
            "\n"
            "Total files listed:\n"
            "        1 file(s)     123456 bytes\n" +
                FreeLine());
}

TEST_F(KnownVolume, NothingThatMatchesIsFileNotFound) {
  const std::string head =
      "\n"
      " Volume in drive C is SHOWCASE\n"
      " Volume Serial Number is 1993-0305\n";
  // The head names the directory that was searched, even one that doesn't exist. NOTHING is taken
  // as a name to look for in the root, while the backslash after NOWHERE makes it a directory.
  for (const char* line : {"DIR NOTHING", "DIR *.COM", "DIR \\NOWHERE\\*.*", "DIR NOWHERE\\"}) {
    const DosRun run = RunDosLine(line);
    EXPECT_EQ(run.ExitCode, 1) << line;
    // Drops the four characters of "DIR ", leaving what was typed after it.
    const std::string typed = std::string(line).substr(4);
    const std::string directory =
        typed.find("NOWHERE") == std::string::npos ? "C:\\" : "C:\\NOWHERE";
    EXPECT_EQ(run.Output, head + " Directory of " + directory + "\n\nFile not found\n") << line;
  }
  // With /S no directory is named when none holds a match, so the message follows the volume lines
  // after one blank line.
  const DosRun tree = RunDosLine("DIR *.COM /S");
  EXPECT_EQ(tree.ExitCode, 1);
  EXPECT_EQ(tree.Output, head + "\nFile not found\n");
}

// The forms of the path and the attribute switch, on the drive tests' tree
// (hidden, system and read-only files and directories at two levels).
TEST_F(DirectoryCommands, PathsPatternsAndAttributes) {
  MapFixture("fat_16");
  struct Case {
    std::string Line;
    std::string Directory;  // of the " Directory of" line
    // In the order of the directory's entries; the comparison is not sorted, so a change of order
    // fails as well.
    std::vector<std::string> Names;
  };
  // Holds the system directory SYSD and the hidden HID too: asking for an attribute with /A:
  // doesn't leave out entries for being hidden or system.
  const std::vector<std::string> utilDirectories = {".",       "..",  "NORMAL", "SYSD",
                                                    "OLD.DIR", "HID", "ARCH",   "RO"};
  // The letters after /A: must all hold, and a minus turns round just the letter behind it. So R-D
  // is read-only and not a directory, which gives C.TXT, while DR is a read-only directory, which
  // gives RO. A bare /A filters nothing out.
  const std::vector<Case> cases = {
      {"DIR UTIL\\*.TXT", "C:\\UTIL", {"C.TXT", "A.TXT", "B.TXT"}},
      {"dir util\\*.txt /a", "C:\\UTIL", {"H.TXT", "C.TXT", "A.TXT", "B.TXT"}},
      {"DIR UTIL /A:H", "C:\\UTIL", {"H.TXT", "HID"}},
      {"DIR UTIL /AH", "C:\\UTIL", {"H.TXT", "HID"}},
      {"DIR UTIL /A:S", "C:\\UTIL", {"SYSD", "S.SYS"}},
      {"DIR UTIL /A:D", "C:\\UTIL", utilDirectories},
      {"DIR UTIL /A:-D",
       "C:\\UTIL",
       {"NOARCH", "H.TXT", "NOEXT", "C.TXT", "A.TXT", "B.TXT", "S.SYS"}},
      {"DIR UTIL /A:-A",
       "C:\\UTIL",
       {".", "..", "NORMAL", "SYSD", "NOARCH", "OLD.DIR", "HID", "B.TXT", "RO"}},
      {"DIR UTIL /A:R-D", "C:\\UTIL", {"C.TXT"}},
      {"DIR UTIL /A:DR", "C:\\UTIL", {"RO"}},
      {"DIR /A:HS", "C:\\", {"IO.SYS"}},
      // A name without an extension stands for all of them.
      {"DIR UTIL\\A", "C:\\UTIL", {"A.TXT"}},
      {"DIR UTIL\\NOEXT", "C:\\UTIL", {"NOEXT"}},
      {"DIR UTIL\\.TXT", "C:\\UTIL", {"C.TXT", "A.TXT", "B.TXT"}},
      // "*." is the names without an extension.
      {"DIR *.", "C:\\", {"DOS", "DUMMY", "EMPTY", "LONGNA~1", "UTIL"}},
      {"DIR C:\\UTIL\\NORMAL\\DEEP", "C:\\UTIL\\NORMAL\\DEEP", {".", "..", "FILE.BIN"}},
      {"DIR \\DOS\\..\\UTIL\\NORMAL\\.", "C:\\UTIL\\NORMAL", {".", "..", "DEEP"}},
      {"DIR UTIL\\NORMAL\\DEEP\\..", "C:\\UTIL\\NORMAL", {".", "..", "DEEP"}},
      {"DIR ??.* /A", "C:\\", {"IO.SYS"}},
  };
  for (const Case& c : cases) {
    // Each line starts from a fresh interpreter, so nothing an earlier case left there can sway
    // it. The drive mapped at the start stays in use throughout.
    ResetInterpreter();
    const DosRun run = RunDosLine(c.Line);
    EXPECT_EQ(run.ExitCode, 0) << c.Line << "\n" << run.Output;
    EXPECT_EQ(ListedNames(run.Output), c.Names) << c.Line << "\n" << run.Output;
    EXPECT_NE(run.Output.find(" Directory of " + c.Directory + "\n"), std::string::npos)
        << c.Line << "\n"
        << run.Output;
  }
  // IO.SYS is hidden and system: only /A shows it.
  EXPECT_EQ(RunDosLine("DIR ??.*").Output.find("IO"), std::string::npos);
}

TEST_F(DirectoryCommands, CurrentDirectoriesAndDrives) {
  MapFixture("fat_16");
  // Mapped straight from the fixture, not from a copy. Keep this test to commands that only read.
  MapDrive('D', FixtureImage("fat_32"));
  ASSERT_EQ(RunDosLine("CD UTIL\\NORMAL").ExitCode, 0);
  // A bare drive letter means that drive's current directory, not its root: "DIR C:" shows
  // C:\UTIL\NORMAL after the CD above, while "DIR \" shows the root. D: has not been moved from
  // its root.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"DIR", "C:\\UTIL\\NORMAL"},
      {"DIR .", "C:\\UTIL\\NORMAL"},
      {"DIR ..", "C:\\UTIL"},
      {"DIR C:", "C:\\UTIL\\NORMAL"},
      {"DIR \\", "C:\\"},
      {"DIR D:", "D:\\"},
      {"DIR DEEP", "C:\\UTIL\\NORMAL\\DEEP"},
  };
  for (const auto& [line, directory] : cases) {
    const DosRun run = RunDosLine(line);
    EXPECT_EQ(run.ExitCode, 0) << line << "\n" << run.Output;
    EXPECT_NE(run.Output.find(" Directory of " + directory + "\n"), std::string::npos)
        << line << "\n"
        << run.Output;
  }
  EXPECT_NE(RunDosLine("DIR D:").Output.find(" Volume in drive D is THIRTYTWO\n"),
            std::string::npos);
  EXPECT_EQ(CurrentDirectory('C'), "C:\\UTIL\\NORMAL") << "DIR changes no directory";
}

TEST_F(DirectoryCommands, BadSwitchesDrivesAndParameters) {
  MapFixture("fat_16");
  // The messages repeat the part that was refused, a switch with its slash but an /A: value
  // without it. D can be asked for in DIR /A: but not set by ATTRIB, and a minus with no letter
  // behind it is refused. A path that isn't found is shown in full, with drive and pattern.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"DIR /X", "Invalid switch - /X\n"},
      {"DIR /A:Q", "Parameter format not correct - A:Q\n"},
      {"DIR /A:H-", "Parameter format not correct - A:H-\n"},
      {"DIR A B", "Too many parameters - B\n"},
      {"DIR Q:", "Invalid drive specified\n"},
      {"DIR Q:\\UTIL", "Invalid drive specified\n"},
      {"ATTRIB /X", "Invalid switch - /X\n"},
      {"ATTRIB +X README.TXT", "Parameter format not correct - +X\n"},
      {"ATTRIB +D EMPTY", "Parameter format not correct - +D\n"},
      {"ATTRIB + README.TXT", "Parameter format not correct - +\n"},
      {"ATTRIB README.TXT DUMMY", "Too many parameters - DUMMY\n"},
      {"ATTRIB Q:*.*", "Invalid drive specified\n"},
      {"ATTRIB NOPE.TXT", "File not found - C:\\NOPE.TXT\n"},
      {"ATTRIB \\NOWHERE\\*.* /S", "File not found - C:\\NOWHERE\\*.*\n"},
      {"ATTRIB UTIL\\*.XYZ /S", "File not found - C:\\UTIL\\*.XYZ\n"},
  };
  const std::string before = FileBytes(ImagePath);
  for (const auto& [line, output] : cases) {
    const DosRun run = RunDosLine(line);
    EXPECT_EQ(run.ExitCode, 1) << line;
    EXPECT_EQ(run.Output, output) << line;
  }
  EXPECT_EQ(FileBytes(ImagePath), before) << "a refused command wrote to the image";
}

TEST_F(DirectoryCommands, CtrlCStopsTheListing) {
  MapFixture("fat_16");
  CaptureConsole();
  // The break must already be pending when the command starts, so it is raised between the start
  // of the capture and the run. That is why the steps are written out here instead of calling
  // RunDosLine.
  RaiseConsoleBreak();
  const DosRun run = [] {
    DosRun stopped;
    stopped.ExitCode = RunDosCommand("DIR /S");
    stopped.Output = CapturedConsoleOutput();
    return stopped;
  }();
  EXPECT_EQ(run.ExitCode, 1);
  // A count line closes each directory that was listed, so finding none shows that DIR stopped
  // before it finished even the first.
  EXPECT_EQ(run.Output.find("file(s)"), std::string::npos) << run.Output;
}

TEST_F(DirectoryCommands, FolderDriveHasNoLabel) {
  const std::string folder = ScratchFolder() + "/drive";
  PutHostFile(folder + "/readme.txt", "hello");
  PutHostFile(folder + "/Long Name.document", "x");
  std::filesystem::create_directories(folder + "/sub");
  EnableDriveWriting();
  MapDrive('E', folder);
  SelectDrive('E');
  const DosRun run = RunDosLine("DIR");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  const std::vector<std::string> lines = LinesOf(run.Output);
  ASSERT_GE(lines.size(), 4u) << run.Output;
  EXPECT_EQ(lines[1], " Volume in drive E has no label");
  EXPECT_EQ(lines[2], " Directory of E:\\");
  std::vector<std::string> names = ListedNames(run.Output);
  // Sorted because the host's folder order is not fixed. The long name loses its blank, is cut to
  // six letters with ~1 added, and keeps three letters of its extension.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LONGNA~1.DOC", "README.TXT", "SUB"}));
  // The 5 bytes of "hello" and the 1 of "x".
  EXPECT_EQ(PartsOf(run.Output).ByteCount, "6");
}

// ---- ATTRIB ----

// ATTRIB /S shows each file as mattrib shows it: the letters in the same
// columns, the path by its DOS name.
TEST_F(DirectoryCommands, AttributesShownAsMattribShowsThem) {
  for (const FatTestImage& fixture : FatTestImages()) {
    SCOPED_TRACE(fixture.Fixture + " partition " + std::to_string(fixture.Partition));
    const std::string mtoolsImage = MapFixtureAnew(fixture);
    // The DOS path of each mtools path, and which are directories.
    std::map<std::string, std::string> dosPathOf;
    // mattrib lists directories as well, but ATTRIB with a pattern shows files only, so they must
    // be taken out of the expected lines.
    std::set<std::string> directories;
    for (const auto& [directory, entries] : MtoolsListing(fixture)) {
      for (const MtoolsEntry& entry : entries) {
        // The root, "C:\", has three characters and already ends in a backslash; other directories
        // need one before the name.
        const std::string path = directory + (directory.size() == 3 ? "" : "\\") + entry.ShortName;
        dosPathOf[entry.MtoolsPath] = path;
        // 0x10 is the directory bit of a FAT attribute byte.
        if ((entry.Attributes & 0x10) != 0)
          directories.insert(path);
      }
    }
    // The two programs walk the tree in different orders, so the lines are compared without regard
    // to order; a multiset still notices a line shown twice.
    std::multiset<std::string> expected;
    for (const std::string& line :
         LinesOf(CommandOutput("mattrib -i " + ShellQuoted(mtoolsImage) + " -/ ::/"))) {
      const std::size_t at = line.find("::/");
      if (at == std::string::npos || !dosPathOf.count(line.substr(at)))
        continue;
      const std::string path = dosPathOf[line.substr(at)];
      if (!directories.count(path))
        expected.insert(line.substr(0, at) + path);
    }
    ASSERT_GT(expected.size(), 10u);
    const std::string before = FileBytes(ImagePath);
    const DosRun run = RunDosLine("ATTRIB \\*.* /S");
    EXPECT_EQ(run.ExitCode, 0);
    const std::vector<std::string> shown = LinesOf(run.Output);
    EXPECT_EQ(std::multiset<std::string>(shown.begin(), shown.end()), expected) << run.Output;
    // The files of a directory come before those of the directories in it.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().substr(13, 3), "C:\\");
    EXPECT_EQ(shown.back(), "  A          C:\\UTIL\\NORMAL\\DEEP\\FILE.BIN");
    EXPECT_EQ(FileBytes(ImagePath), before) << "showing attributes wrote to the image";
  }
}

TEST_F(DirectoryCommands, AttributesOfOneDirectoryOrFile) {
  MapFixture("fat_16");
  // The letters have fixed columns, A in 2, S in 5, H in 6 and R in 7, and the path starts in
  // column 13. A file without attributes, such as B.TXT, has blanks there. Unlike DIR without /A,
  // a pattern shows hidden and system files too.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ATTRIB IO.SYS", "  A  SHR     C:\\IO.SYS\n"},
      {"attrib util\\h.txt", "  A   H      C:\\UTIL\\H.TXT\n"},
      // A directory by its name; a pattern shows files only.
      {"ATTRIB UTIL\\RO", "       R     C:\\UTIL\\RO\n"},
      {"ATTRIB HIDDEN", "      H      C:\\HIDDEN\n"},
      {"ATTRIB UTIL\\?.*",
       "  A   H      C:\\UTIL\\H.TXT\n  A    R     C:\\UTIL\\C.TXT\n"
       "  A          C:\\UTIL\\A.TXT\n             C:\\UTIL\\B.TXT\n"
       "  A  S       C:\\UTIL\\S.SYS\n"},
  };
  for (const auto& [line, output] : cases) {
    const DosRun run = RunDosLine(line);
    EXPECT_EQ(run.ExitCode, 0) << line;
    EXPECT_EQ(run.Output, output) << line;
  }
  // Relative names start from the current directory, but the path shown is the full one with ".."
  // worked out.
  ASSERT_EQ(RunDosLine("CD UTIL").ExitCode, 0);
  EXPECT_EQ(RunDosLine("ATTRIB NOEXT").Output, "  A          C:\\UTIL\\NOEXT\n");
  EXPECT_EQ(RunDosLine("ATTRIB ..\\DUMMY").Output, "  A          C:\\DUMMY\n");
}

// The bytes of the image that an attribute change may alter: the attribute
// bytes of the entries named (their blank-padded names stand in the 11
// bytes before each), and nothing else.
::testing::AssertionResult OnlyAttributeBytesOf(const std::string& before, const std::string& after,
                                                const std::set<std::string>& paddedNames) {
  if (before.size() != after.size())
    return ::testing::AssertionFailure() << "the image changed its size";
  std::set<std::string> changed;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i])
      continue;
    // In a FAT directory entry the name fills bytes 0 to 10 and the attributes are byte 11. For an
    // entry at 1024 the changed byte is 1035, and the 11 bytes from 1024 are its name. A change
    // nearer the start of the image has no name and fails.
    const std::string name = i >= 11 ? before.substr(i - 11, 11) : "";
    if (!paddedNames.count(name))
      return ::testing::AssertionFailure() << "byte " << i << " changed, after '" << name << "'";
    changed.insert(name);
  }
  // The other direction: an entry that was named but not changed is a failure too. Names are kept
  // once, so equal names in two directories count as one.
  if (changed != paddedNames)
    return ::testing::AssertionFailure() << changed.size() << " of the entries changed";
  return ::testing::AssertionSuccess();
}

// The steps build on each other: what /S changes at the end depends on the attributes that the
// earlier commands left. A step added or moved changes the lists of entries expected after it.
TEST_F(DirectoryCommands, SettingAttributesWritesOnlyThoseBytes) {
  for (const WriteTestVolume& volume : WriteTestVolumes()) {
    SCOPED_TRACE(volume.Name);
    ResetEverything();
    ImagePath = ScratchFolder() + "/" + volume.Name + ".img";
    MakeWriteTestVolume(volume, ImagePath, true);
    EnableDriveWriting();
    MapDrive('C', ImagePath);
    SelectDrive('C');
    const auto mattrib = [this](const std::string& path) {
      // at(0) throws when mattrib printed nothing, so a wrong path ends the test instead of
      // comparing as empty.
      return WithoutTrailingBlanks(
          LinesOf(CommandOutput("mattrib -i " + ShellQuoted(ImagePath) + " " + path)).at(0));
    };

    // Taken anew before each step, so a check sees the bytes of its own commands only.
    std::string before = FileBytes(ImagePath);
    DosRun run = RunDosLine("ATTRIB +R -A OLD.TXT");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, "");
    EXPECT_TRUE(OnlyAttributeBytesOf(before, FileBytes(ImagePath), {"OLD     TXT"}));
    EXPECT_EQ(mattrib("::/OLD.TXT"), "       R     ::/OLD.TXT");

    // Several at once, on a hidden system file and on a directory.
    before = FileBytes(ImagePath);
    EXPECT_EQ(RunDosLine("ATTRIB -H -S +A HIDDEN.SYS").ExitCode, 0);
    // Signs may be joined or set apart by blanks. A directory given by its name is changed itself,
    // not the files in it.
    EXPECT_EQ(RunDosLine("ATTRIB +H+R OLDDIR").ExitCode, 0);
    EXPECT_TRUE(OnlyAttributeBytesOf(before, FileBytes(ImagePath), {"HIDDEN  SYS", "OLDDIR     "}));
    EXPECT_EQ(mattrib("::/HIDDEN.SYS"), "  A          ::/HIDDEN.SYS");
    EXPECT_EQ(mattrib("::/OLDDIR"), "      HR     ::/OLDDIR");
    EXPECT_EQ(RunDosLine("ATTRIB OLDDIR").Output, "      HR     C:\\OLDDIR\n");

    // /S through the tree: every file (none of the directories) loses its
    // archive bit; a file that has none already is not written.
    before = FileBytes(ImagePath);
    EXPECT_EQ(RunDosLine("ATTRIB -A *.* /S").ExitCode, 0);
    // OLD.TXT is missing here because the first step already took its archive bit, and HIDDEN.SYS
    // is here because the second step set it. The read-only file is changed as well: that
    // attribute doesn't keep ATTRIB from the entry.
    EXPECT_TRUE(OnlyAttributeBytesOf(before, FileBytes(ImagePath),
                                     {"HIDDEN  SYS", "READONLYDAT", "SMALL      ", "ALONGF~1TEX"}));
    // Asks mtools for the whole tree, so a file that ATTRIB passed over is found even though the
    // byte check can't name it. 0x20 is the archive bit.
    for (const auto& [path, item] : MtoolsTree(ImagePath)) {
      if (!item.Directory) {
        EXPECT_EQ(item.Entry.Attributes & 0x20, 0) << path;
      }
    }
    EXPECT_EQ(mattrib("::/OLDDIR"), "      HR     ::/OLDDIR");
    // Attribute changes must leave a volume that the file system check has nothing to say about.
    const FsckReport fsck = RunFsck(ImagePath);
    EXPECT_EQ(fsck.Status, 0) << fsck.Output;
    EXPECT_TRUE(fsck.Findings.empty()) << fsck.Output;
  }
}

// On a folder drive ATTRIB writes user.DOSATTRIB and the write permission.
TEST_F(DirectoryCommands, AttributesOfAFolderDrive) {
  const std::string folder = ScratchFolder() + "/drive";
  PutHostFile(folder + "/notes.txt", "n");
  EnableDriveWriting();
  MapDrive('E', folder);
  SelectDrive('E');
  // A host file that was just made, with no attributes set by the test, shows the archive bit.
  EXPECT_EQ(RunDosLine("ATTRIB").Output, "  A          E:\\NOTES.TXT\n");
  const DosRun run = RunDosLine("ATTRIB -A +H NOTES.TXT");
  // Not each host file system can store the attribute, so a refusal here skips the rest instead of
  // failing. Other errors still reach the exit code check.
  if (run.Output.find("Access denied") != std::string::npos)
    GTEST_SKIP() << "the scratch folder's file system keeps no user extended attributes";
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  // 0x02 is the hidden bit alone: +H set it, and the archive bit, 0x20, is gone. The listing below
  // must read the same value back.
  EXPECT_EQ(DosAttributeValueOf(folder + "/notes.txt"), "0x02");
  EXPECT_EQ(RunDosLine("ATTRIB").Output, "      H      E:\\NOTES.TXT\n");
}

}  // namespace
