// LONGNAME.nnn, the file of long names beside a set: written as its lines
// say, every byte of a name coming back (blanks, tabs, '%', bytes that are
// no UTF-8), and anything else refused with what is wrong.
#include "dos/sets/backup_long_names.h"
#include "tests/support/stashfix_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LongNameFile, WrittenAndReadBack) {
  // The second name holds blanks, a percent sign and a tab; the third has bytes 0xFF and 0x7F.
  const BackupLongNames names = {
      {"ANNUAL~1", "Annual Reports"},
      {"ANNUAL~1\\BUDGET~1.TXT", "Budget 100% \t done.txt"},
      {"RAW_BY~1.BIN", "raw \xFF byte\x7F.bin"},
      {"README.TXT", "readme.txt"},
  };
  const std::string bytes = LongNameFileBytes(names);
  // A bare tab parts path from name, so a tab inside the name has to become %09. Blank, percent
  // and 0x7F are escaped as %20, %25 and %7F, while 0xFF goes through as it is.
  EXPECT_EQ(bytes,
            "STASHFIX LONGNAME 1\r\n"
            "ANNUAL~1\tAnnual%20Reports\r\n"
            "ANNUAL~1\\BUDGET~1.TXT\tBudget%20100%25%20%09%20done.txt\r\n"
            "RAW_BY~1.BIN\traw%20\xFF%20byte%7F.bin\r\n"
            "README.TXT\treadme.txt\r\n");
  std::size_t lines = 0;
  for (const auto& [path, name] : names)
    lines += LongNameLineBytes(path, name);
  // A file of no names is the head line alone, so adding the length of each name's line must give
  // the full size.
  EXPECT_EQ(bytes.size(), LongNameFileBytes({}).size() + lines);
  std::string problem;
  EXPECT_EQ(ReadLongNameFile(bytes, problem), names) << problem;
  // No names at all is a valid file and reads as an empty set, unlike the damaged ones below,
  // which give nullopt.
  EXPECT_EQ(ReadLongNameFile(LongNameFileBytes({}), problem), BackupLongNames{});
  EXPECT_EQ(BackupLongNameFileName(7), "LONGNAME.007");
  EXPECT_EQ(LongNamePathOf("", "A.TXT"), "A.TXT");
  EXPECT_EQ(LongNamePathOf("UTIL\\NEW", "A.TXT"), "UTIL\\NEW\\A.TXT");
}

TEST(LongNameFile, DamagedFilesAreRefusedWithWhy) {
  const std::string head = "STASHFIX LONGNAME 1\r\n";
  const struct {
    std::string Bytes;
    std::string Problem;
  } cases[] = {
      {"", "it is empty"},
      {"STASHFIX LONGNAME 2\r\n", "it is not a file of long names"},
      {"STASHFIX LONGNAME 1\n", "line 1 has no end"},
      {head + "A.TXT\tname", "line 2 has no end"},
      {head + "A.TXT name\r\n", "line 2 has no tab"},
      {head + "\tname\r\n", "line 2 names no DOS path"},
      {head + "UTIL\\\\A.TXT\tname\r\n", "line 2 names no DOS path"},
      {head + "..\\A.TXT\tname\r\n", "line 2 names no DOS path"},
      {head + "a.txt\tname\r\n", "line 2 names no DOS path"},
      {head + "A.TXT\t\r\n", "line 2 holds no name a drive can hold"},
      {head + "A.TXT\t..\r\n", "line 2 holds no name a drive can hold"},
      {head + "A.TXT\ta/b\r\n", "line 2 holds no name a drive can hold"},
      {head + "A.TXT\ta%00b\r\n", "line 2 holds no name a drive can hold"},
      {head + "A.TXT\ta%2\r\n", "line 2 holds no name a drive can hold"},
      {head + "A.TXT\ta b\r\n", "line 2 holds no name a drive can hold"},
      {head + "A.TXT\t" + std::string(256, 'x') + "\r\n", "line 2 holds no name a drive can hold"},
      {head + "A.TXT\tone\r\nA.TXT\ttwo\r\n", "line 3 names A.TXT again"},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_EQ(ReadLongNameFile(c.Bytes, problem), std::nullopt) << c.Bytes;
    // The wording is compared in full, so a changed message needs its case changed here too.
    EXPECT_EQ(problem, c.Problem) << c.Bytes;
  }
}

}  // namespace
