// The real stashfix-dos started with a drive table in its environment, as
// Stashfix starts it: the table's drives, current drive and directories,
// then its own options, which replace a letter the table gave; a damaged
// table or one whose drives are gone is refused with status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/folder_test_support.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

struct ProgramRun {
  int Status = -1;
  std::string Output;
  std::string Errors;
};

// Runs stashfix-dos with arguments (shell words) and, unless it is empty,
// STASHFIX_DRIVES set to table; its input is empty.
ProgramRun RunStashfixDos(const std::string& table, const std::string& arguments) {
  const std::string folder = ScratchFolder();
  const std::string out = folder + "/out.txt";
  const std::string err = folder + "/err.txt";
  const std::string environment =
      table.empty() ? "env -u STASHFIX_DRIVES " : "env STASHFIX_DRIVES=" + ShellQuoted(table) + " ";
  const std::string command = environment + ShellQuoted(STASHFIX_DOS_BINARY) + " " + arguments +
                              " </dev/null >" + ShellQuoted(out) + " 2>" + ShellQuoted(err);
  const int status = std::system(command.c_str());
  ProgramRun run;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Output = FileBytes(out);
  run.Errors = FileBytes(err);
  return run;
}

// A path as the table writes it, for the paths of these tests (whose only
// byte that needs it is the blank).
std::string TablePath(std::string path) {
  for (std::size_t at = path.find(' '); at != std::string::npos; at = path.find(' ', at))
    path.replace(at, 1, "%20");
  return path;
}

class DosCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string folder = ScratchFolder();
    Sixteen = folder + "/sixteen.img";
    ThirtyTwo = folder + "/thirty two.img";
    std::filesystem::copy_file(FixtureImage("fat_16"), Sixteen);
    std::filesystem::copy_file(FixtureImage("fat_32"), ThirtyTwo);
  }
  std::string Sixteen;
  std::string ThirtyTwo;
};

TEST_F(DosCommandLine, TheTablesDrivesAndDirectories) {
  const std::string table = "C=volume,0," + TablePath(Sixteen) + ",\\UTIL D=volume,0," +
                            TablePath(ThirtyTwo) + ",\\DOS current=D";
  ProgramRun run = RunStashfixDos(table, "/C CD");
  EXPECT_EQ(run.Status, 0) << run.Errors;
  EXPECT_EQ(run.Output, "D:\\DOS\n");
  run = RunStashfixDos(table, "/C 'CD C:'");
  EXPECT_EQ(run.Output, "C:\\UTIL\n");
  run = RunStashfixDos(table, "/C 'DIR C:*.TXT'");
  EXPECT_EQ(run.Status, 0) << run.Errors;
  EXPECT_NE(run.Output.find(" Volume in drive C is SIXTEEN\n"), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find(" Directory of C:\\UTIL\n"), std::string::npos) << run.Output;
}

TEST_F(DosCommandLine, OptionsReplaceTheTablesLetters) {
  const std::string table = "C=volume,0," + TablePath(Sixteen) + ",\\UTIL current=C";
  // --drive C= replaces the table's C: (in its root), --drive E= adds one.
  ProgramRun run =
      RunStashfixDos(table, "--drive C=" + ShellQuoted(ThirtyTwo) + " /C 'DIR C:\\*.XYZ'");
  EXPECT_EQ(run.Status, 1) << run.Errors;
  EXPECT_NE(run.Output.find(" Volume in drive C is THIRTYTWO\n"), std::string::npos) << run.Output;
  run = RunStashfixDos(table, "--drive E=" + ShellQuoted(ThirtyTwo) + " /C CD");
  EXPECT_EQ(run.Output, "C:\\UTIL\n") << run.Errors;
  // A drive the table names stays with its letter: the same image as
  // another letter is refused, as two --drive options of it are.
  run = RunStashfixDos(table, "--drive E=" + ShellQuoted(Sixteen) + " /C CD");
  EXPECT_EQ(run.Status, 2);
  EXPECT_NE(run.Errors.find("--drive E="), std::string::npos) << run.Errors;
  // A table whose drive is missing does not matter when an option replaces it.
  run = RunStashfixDos("C=volume,0,/nowhere/gone.img,\\ current=C",
                       "--drive C=" + ShellQuoted(Sixteen) + " /C CD");
  EXPECT_EQ(run.Status, 0) << run.Errors;
  EXPECT_EQ(run.Output, "C:\\\n");
}

TEST_F(DosCommandLine, FolderDrivesAndDisketteBoxesComeThrough) {
  const std::string folder = ScratchFolder() + "/my dos";
  PutHostFile(folder + "/games/readme.txt", "r");
  const std::string box = ScratchFolder() + "/box";
  const std::string table = "A=diskettes,0," + TablePath(box) + ",\\ C=folder,0," +
                            TablePath(folder) + ",\\GAMES current=C";
  ProgramRun run = RunStashfixDos(table, "/C 'DIR /W'");
  EXPECT_EQ(run.Status, 0) << run.Errors;
  EXPECT_NE(run.Output.find(" Directory of C:\\GAMES\n"), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("README.TXT"), std::string::npos) << run.Output;
  // The box was made when it was missing; it holds no diskette yet.
  run = RunStashfixDos(table, "/C 'DIR A:'");
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Output.find("Not ready"), std::string::npos) << run.Output;
}

TEST_F(DosCommandLine, DamagedOrStaleTablesAreRefused) {
  struct Case {
    std::string Table;
    std::string Said;  // a part of the line on standard error
  };
  const std::vector<Case> cases = {
      {"C=volume,0," + TablePath(Sixteen) + ",\\", "STASHFIX_DRIVES is damaged: no current drive"},
      {"C=volume,0," + TablePath(Sixteen) + ",\\ current=D", "STASHFIX_DRIVES is damaged"},
      {"C=volume,9," + Sixteen + ",\\ current=C",
       "STASHFIX_DRIVES is damaged: drive C: bad partition"},
      {"\xff\xfe garbage", "STASHFIX_DRIVES is damaged"},
      {"C=volume,0,/nowhere/gone.img,\\ current=C",
       "STASHFIX_DRIVES: drive C: (/nowhere/gone.img)"},
      {"C=volume,0," + TablePath(Sixteen) + ",\\NOWHERE current=C", "C:\\NOWHERE"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunStashfixDos(c.Table, "/C CD");
    EXPECT_EQ(run.Status, 2) << c.Table;
    EXPECT_EQ(run.Output, "") << c.Table;
    EXPECT_EQ(run.Errors.rfind("stashfix-dos: ", 0), 0u) << run.Errors;
    EXPECT_NE(run.Errors.find(c.Said), std::string::npos) << run.Errors;
    EXPECT_EQ(std::count(run.Errors.begin(), run.Errors.end(), '\n'), 1) << run.Errors;
  }
}

TEST_F(DosCommandLine, WithoutDrivesItSaysHowToMapOne) {
  for (const std::string table : {"", " "}) {
    const ProgramRun run = RunStashfixDos(table, "/C CD");
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Errors.find(table.empty() ? "give one with --drive L=PATH" : "damaged"),
              std::string::npos)
        << run.Errors;
  }
  // An empty table is a table without drives.
  const std::string command = "env STASHFIX_DRIVES= " + ShellQuoted(STASHFIX_DOS_BINARY) +
                              " /C CD </dev/null >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
}

// --list-sets lists and ends: with /C, or with no diskette box mapped, it is
// refused; a box that is not there stays not there; an empty one says so.
TEST_F(DosCommandLine, ListSetsNeedsABoxAndMakesNothing) {
  const std::string box = ScratchFolder() + "/no box yet";
  const struct {
    std::string Arguments;
    int Status;
    std::string Output;
    std::string Errors;
  } cases[] = {
      {"--diskettes A=" + ShellQuoted(box) + " --list-sets", 0,
       "The diskette box of drive A: holds no backup set\n", ""},
      {"--drive C=" + ShellQuoted(Sixteen) + " --list-sets", 2, "",
       "stashfix-dos: --list-sets lists the sets of a diskette box: give one with --diskettes "
       "A=FOLDER\n"},
      {"--diskettes A=" + ShellQuoted(box) + " --list-sets /C VER", 2, "",
       "stashfix-dos: --list-sets lists the backup sets and ends: it takes no /C\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunStashfixDos("", c.Arguments);
    EXPECT_EQ(run.Status, c.Status) << c.Arguments;
    EXPECT_EQ(run.Output, c.Output) << c.Arguments;
    EXPECT_EQ(run.Errors, c.Errors) << c.Arguments;
  }
  EXPECT_FALSE(std::filesystem::exists(box)) << "a listing made the box";
}

// -h and -V are --help and --version, before any drive is needed; after /C
// they are words of the command line. The version is told as stashfix tells it.
TEST(DosCommandLineOptions, HelpAndVersionInTheirShortFormsToo) {
  const ProgramRun help = RunStashfixDos("", "--help");
  const ProgramRun version = RunStashfixDos("", "--version");
  ASSERT_EQ(help.Status, 0) << help.Errors;
  ASSERT_EQ(version.Status, 0) << version.Errors;
  EXPECT_EQ(help.Output.rfind("Usage: stashfix-dos ", 0), 0u) << help.Output;
  const struct {
    std::string Arguments;
    const ProgramRun& Same;
  } cases[] = {{"-h", help}, {"-V", version}, {"--drive C=no-such.img -h", help}};
  for (const auto& c : cases) {
    const ProgramRun run = RunStashfixDos("", c.Arguments);
    EXPECT_EQ(run.Status, 0) << c.Arguments << ": " << run.Errors;
    EXPECT_EQ(run.Output, c.Same.Output) << c.Arguments;
  }
  const std::vector<std::string> lines = LinesOf(version.Output);
  ASSERT_EQ(lines.size(), 5u) << version.Output;
  EXPECT_EQ(lines[0].rfind("stashfix-dos ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], LicenceCopyrightLine());
  EXPECT_EQ(lines[2], "License MIT: <https://opensource.org/licenses/MIT>.");
  EXPECT_EQ(lines[3], "This is free software: you are free to change and redistribute it.");
  EXPECT_EQ(lines[4], "There is NO WARRANTY, to the extent permitted by law.");
  // After /C a -h is the line's (here an unknown command), not help.
  const ProgramRun line =
      RunStashfixDos("", "--drive C=" + ShellQuoted(FixtureImage("fat_16")) + " /C -h");
  EXPECT_EQ(line.Status, 1) << line.Output << line.Errors;
  EXPECT_NE(line.Output.find("Bad command or file name"), std::string::npos) << line.Output;
}

}  // namespace
