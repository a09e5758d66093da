// RESTORE's command line read into what it asks for: the target's
// directory and pattern (relative paths, existing directories), the
// switches, dates and times as DOS takes them, and the messages for what
// cannot be used.
#include "dos/restore/restore_options.h"
#include "dos/shell/date_time_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// Both drives have to be mapped before a command line is read, since a letter with no drive behind
// it, such as Q:, is refused. The two letters also differ, because a source equal to the target is
// refused too.
class RestoreOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    MapDrive('C', FixtureImage("fat_16"));  // DOS, UTIL\NORMAL, README.TXT, ...
    MapDrive('A', FixtureImage("fat_32"));
    // A target with no drive letter is taken on the selected drive, so ".." and "\DOS\*.*" land on
    // C:, and "RESTORE C: \" names one drive twice.
    SelectDrive('C');
  }
};

// The last part of a target is a directory if one of that name exists, and the pattern is then
// *.*; otherwise it is the pattern itself. So C:\UTIL gives UTIL and *.*, while C:\NEW gives the
// root and NEW. Directory is kept in upper case with no drive and no backslash at either end,
// which makes the root an empty string. The directories before the last part need not exist, as
// A\B shows.
TEST_F(RestoreOptions, TargetDirectoryAndPattern) {
  const struct {
    const char* Target;
    const char* Directory;
    const char* Pattern;
  } cases[] = {
      {"C:\\*.*", "", "*.*"},
      {"C:\\", "", "*.*"},
      {"c:\\util\\*.txt", "UTIL", "*.TXT"},
      {"C:\\UTIL", "UTIL", "*.*"},  // a directory on the target
      {"C:\\UTIL\\", "UTIL", "*.*"},
      {"C:\\UTIL\\NORMAL", "UTIL\\NORMAL", "*.*"},
      {"C:\\README.TXT", "", "README.TXT"},
      {"C:\\NEW", "", "NEW"},  // no such directory: a name
      {"C:\\NEW\\*.DOC", "NEW", "*.DOC"},
      {"C:\\A\\B\\C.D", "A\\B", "C.D"},
      {"C:\\UTIL\\.", "UTIL", "*.*"},
      {"C:\\UTIL\\NORMAL\\..\\?.TXT", "UTIL", "?.TXT"},
      // Relative to the current directory of C:, \UTIL.
      {"C:", "UTIL", "*.*"},
      {"C:*.TXT", "UTIL", "*.TXT"},
      {"C:NORMAL", "UTIL\\NORMAL", "*.*"},
      {"C:..\\*.*", "", "*.*"},
      {"..", "", "*.*"},
      {"\\DOS\\*.*", "DOS", "*.*"},
  };
  // This has to come before the loop: targets without a leading backslash are resolved from here,
  // so C:NORMAL becomes UTIL\NORMAL and C:..\*.* climbs to the root.
  ChangeDirectory("C:\\UTIL");
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Target);
    RestoreRequest request;
    // An empty string means the line was accepted; otherwise the result is the message to show.
    EXPECT_EQ(
        ParseRestoreRequest(SplitCommandLine(std::string("RESTORE A: ") + test.Target), request),
        "");
    EXPECT_EQ(request.Source, 'A');
    EXPECT_EQ(request.Target, 'C');
    EXPECT_EQ(request.Directory, test.Directory);
    EXPECT_EQ(request.Pattern, test.Pattern);
  }
}

TEST_F(RestoreOptions, SwitchesDatesAndTimes) {
  RestoreRequest request;
  // Switches may be in lower case and may run together, as /s/p does. Dates are read month first,
  // so 1-2-93 is January 2.
  ASSERT_EQ(ParseRestoreRequest(SplitCommandLine("restore a: c:\\ /s/p /m /n /d /b:1-2-93 "
                                                 "/A:12-31-1999 /L:5:30p /E:23:59:58"),
                                request),
            "");
  EXPECT_TRUE(request.Subdirectories);
  EXPECT_TRUE(request.Prompt);
  EXPECT_TRUE(request.ChangedOnly);
  EXPECT_TRUE(request.MissingOnly);
  EXPECT_TRUE(request.ListOnly);
  EXPECT_EQ(request.Before, PackDosDate(1993, 1, 2));
  EXPECT_EQ(request.After, PackDosDate(1999, 12, 31));
  EXPECT_EQ(request.Later, PackDosTime(17, 30, 0));
  EXPECT_EQ(request.Earlier, PackDosTime(23, 59, 58));
  // The same request is used again on purpose: reading a line must clear what an earlier one set,
  // or the switches and limits above would still be there.
  ASSERT_EQ(ParseRestoreRequest(SplitCommandLine("RESTORE A: C:\\"), request), "");
  EXPECT_FALSE(request.Subdirectories || request.Prompt || request.ChangedOnly ||
               request.MissingOnly || request.ListOnly);
  EXPECT_FALSE(request.Before || request.After || request.Later || request.Earlier);

  // A year of two digits falls between 1980 and 2079, so 80 is 1980 and 79 is 2079. The accepted
  // years end at 2107 because a packed DOS date holds the year as seven bits counted from 1980.
  const struct {
    const char* Text;
    int Year, Month, Day;  // 0: refused
  } dates[] = {
      {"03-05-1993", 1993, 3, 5}, {"3/5/93", 1993, 3, 5},      {"12.31.79", 2079, 12, 31},
      {"1-1-80", 1980, 1, 1},     {"02-29-1992", 1992, 2, 29}, {"12-31-2107", 2107, 12, 31},
      {"02-29-1993", 0, 0, 0},    {"13-01-1993", 0, 0, 0},     {"00-10-1993", 0, 0, 0},
      {"01-32-1993", 0, 0, 0},    {"01-01-1979", 0, 0, 0},     {"1-1", 0, 0, 0},
      {"1-1-1-1", 0, 0, 0},       {"a-b-c", 0, 0, 0},          {"", 0, 0, 0},
      {"1--93", 0, 0, 0},
  };
  for (const auto& date : dates) {
    SCOPED_TRACE(date.Text);
    const std::optional<std::uint16_t> read = DosDateOfText(date.Text);
    if (date.Year == 0)
      EXPECT_FALSE(read);
    else
      EXPECT_EQ(read, PackDosDate(date.Year, date.Month, date.Day));
  }
  // With a or p the hour is on the twelve-hour clock: 12:00a is hour 0, 12:15p stays 12 and 13:00p
  // is refused. DOS keeps seconds in steps of two, so 23:59:59.99 comes back as 23:59:58.
  const struct {
    const char* Text;
    int Hours, Minutes, Seconds;  // -1: refused
  } times[] = {
      {"17:30", 17, 30, 0},  {"17:30:08", 17, 30, 8},     {"5:30p", 17, 30, 0},
      {"5:30pm", 17, 30, 0}, {"12:00a", 0, 0, 0},         {"12:15p", 12, 15, 0},
      {"0:00", 0, 0, 0},     {"23:59:59.99", 23, 59, 58}, {"24:00", -1, 0, 0},
      {"13:00p", -1, 0, 0},  {"10:60", -1, 0, 0},         {"10", -1, 0, 0},
      {"1:2:3:4", -1, 0, 0}, {"x:00", -1, 0, 0},          {"", -1, 0, 0},
  };
  for (const auto& time : times) {
    SCOPED_TRACE(time.Text);
    const std::optional<std::uint16_t> read = DosTimeOfText(time.Text);
    // Refusal is marked by -1 here, not 0 as for dates, because hour 0 is midnight. Midnight also
    // packs to 0, so a reader must test whether there is a value, not whether it is zero.
    if (time.Hours < 0)
      EXPECT_FALSE(read);
    else
      EXPECT_EQ(read, PackDosTime(time.Hours, time.Minutes, time.Seconds));
  }
}

// A switch that needs a value gets the date or time message when the value is missing, as with /A
// and /E:. The invalid paths climb above the root, have a name longer than eight characters, or
// have two dots in one name.
TEST_F(RestoreOptions, WhatCannotBeUsedIsSaid) {
  const struct {
    const char* Line;
    std::string_view Message;
  } cases[] = {
      {"RESTORE", "Required parameter missing"},
      {"RESTORE A:", "Required parameter missing"},
      {"RESTORE A: C:\\ C:\\UTIL", "Too many parameters"},
      {"RESTORE Q: C:\\", InvalidDriveMessage},
      {"RESTORE A: Q:\\", InvalidDriveMessage},
      {"RESTORE A:\\DOS C:\\", "Invalid parameter - A:\\DOS"},
      {"RESTORE A: A:\\", "Source and target drives are the same"},
      {"RESTORE C: \\", "Source and target drives are the same"},
      {"RESTORE A: C:\\ /X", "Invalid parameter - /X"},
      {"RESTORE A: C:\\ /S:1", "Invalid parameter - /S:1"},
      {"RESTORE A: C:\\ /B:13-01-93", "Invalid date"},
      {"RESTORE A: C:\\ /A", "Invalid date"},
      {"RESTORE A: C:\\ /L:25:00", "Invalid time"},
      {"RESTORE A: C:\\ /E:", "Invalid time"},
      {"RESTORE A: C:\\..\\X", "Invalid path"},
      {"RESTORE A: C:\\TOO-LONG-NAME\\*.*", "Invalid path"},
      {"RESTORE A: C:\\A.B.C", "Invalid path"},
  };
  for (const auto& test : cases) {
    RestoreRequest request;
    EXPECT_EQ(ParseRestoreRequest(SplitCommandLine(test.Line), request), test.Message) << test.Line;
  }
}

// Which files a request names, and what the target's file lets through.
TEST_F(RestoreOptions, FilesNamedAndLetThrough) {
  RestoreRequest request;
  request.Directory = "UTIL";
  request.Pattern = "*.TXT";
  EXPECT_TRUE(RequestNamesFile(request, "UTIL", "A.TXT"));
  EXPECT_TRUE(RequestNamesFile(request, "util", "a.txt"));
  EXPECT_FALSE(RequestNamesFile(request, "UTIL", "A.DOC"));
  EXPECT_FALSE(RequestNamesFile(request, "UTIL\\NEW", "A.TXT"));
  EXPECT_FALSE(RequestNamesFile(request, "", "A.TXT"));
  EXPECT_FALSE(RequestNamesFile(request, "UTILS", "A.TXT"));
  // With subdirectories on, everything below the directory matches as well. The match must end at
  // a backslash, or UTILS\NEW would pass as lying under UTIL.
  request.Subdirectories = true;
  EXPECT_TRUE(RequestNamesFile(request, "UTIL\\NEW\\DEEP", "A.TXT"));
  EXPECT_FALSE(RequestNamesFile(request, "UTILS\\NEW", "A.TXT"));
  // Subdirectories is still on, so the empty directory, the root, takes in every path.
  request.Directory = "";
  EXPECT_TRUE(RequestNamesFile(request, "ANY\\WHERE", "B.TXT"));

  const EntryDetails existing{"A.TXT", 0x20, 10,
                              DosStamp{PackDosDate(1993, 3, 5), PackDosTime(12, 0, 0)}};
  EntryDetails cleared = existing;
  // Attribute 0x20 is the archive bit; without it the file counts as unchanged since its last
  // backup, and ChangedOnly holds it back.
  cleared.Attributes = 0x00;
  RestoreRequest plain;
  // No value stands for a file that is not on the target.
  EXPECT_TRUE(TargetLetsFileBeRestored(plain, std::nullopt));
  EXPECT_TRUE(TargetLetsFileBeRestored(plain, existing));
  RestoreRequest missing;
  missing.MissingOnly = true;
  EXPECT_TRUE(TargetLetsFileBeRestored(missing, std::nullopt));
  EXPECT_FALSE(TargetLetsFileBeRestored(missing, existing));
  RestoreRequest changed;
  changed.ChangedOnly = true;
  EXPECT_TRUE(TargetLetsFileBeRestored(changed, existing));
  EXPECT_FALSE(TargetLetsFileBeRestored(changed, cleared));
  // All four limits include their own value, so together they let through a single stamp: March 5,
  // 1993 at 12:00:00.
  RestoreRequest dated;
  dated.Before = PackDosDate(1993, 3, 5);
  dated.After = PackDosDate(1993, 3, 5);
  dated.Later = PackDosTime(12, 0, 0);
  dated.Earlier = PackDosTime(12, 0, 0);
  EXPECT_TRUE(TargetLetsFileBeRestored(dated, existing)) << "the limits themselves pass";
  // A missing file has no stamp to compare, so the limits do not hold it back.
  EXPECT_TRUE(TargetLetsFileBeRestored(dated, std::nullopt));
  // Each pair breaks exactly one limit by the smallest step DOS can store: March 6 fails Before,
  // March 4 After, 12:00:02 Earlier and 11:59:58 Later.
  for (const auto& [date, time] : {std::pair{PackDosDate(1993, 3, 6), PackDosTime(12, 0, 0)},
                                   std::pair{PackDosDate(1993, 3, 4), PackDosTime(12, 0, 0)},
                                   std::pair{PackDosDate(1993, 3, 5), PackDosTime(12, 0, 2)},
                                   std::pair{PackDosDate(1993, 3, 5), PackDosTime(11, 59, 58)}}) {
    EntryDetails other = existing;
    other.Stamp = DosStamp{date, time};
    EXPECT_FALSE(TargetLetsFileBeRestored(dated, other)) << date << " " << time;
  }
}

}  // namespace
