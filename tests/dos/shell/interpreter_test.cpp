/*
 * Checks the words a DOS line is split into, and the exit code and output it gives when run. The
 * splitting tests need no drive; the others start with a FAT16 image as the current drive C: and
 * pass single lines to RunDosLine or a whole typed session to RunDosPrompt. The current drive and
 * directories outlast a line, so inside a test each CD or drive letter sets where the next line
 * starts.
 */
#include "dos/shell/interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/shell/command_text.h"
#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "tests/support/dos_runs.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// Name and Switches are expected in capitals, Arguments in the case they were typed.
struct SplitCase {
  std::string Line;
  std::string Name;
  std::vector<std::string> Arguments;
  std::vector<std::string> Switches;
};

TEST(CommandLineWords, SplitAsDosSplitsThem) {
  // A word can end without a blank: at a slash ("DIR/W"), at a comma, or where dots or a backslash
  // follow CD. Capitals reach into a switch's value, so /l:c:\log.txt becomes /L:C:\LOG.TXT, while
  // +r and -a stay arguments.
  const SplitCase cases[] = {
      {"", "", {}, {}},
      {"   ", "", {}, {}},
      {"dir", "DIR", {}, {}},
      {"DIR/W", "DIR", {}, {"/W"}},
      {"dir /a/s", "DIR", {}, {"/A", "/S"}},
      {"cd..", "CD", {".."}, {}},
      {"CD\\", "CD", {"\\"}, {}},
      {"cd \\util\\new", "CD", {"\\util\\new"}, {}},
      {"a:", "A:", {}, {}},
      {"  @ver", "VER", {}, {}},
      {"backup c:\\*.* a: /s/m", "BACKUP", {"c:\\*.*", "a:"}, {"/S", "/M"}},
      {"BACKUP C:\\UTIL\\NEW\\*.* A: /M /A /F",
       "BACKUP",
       {"C:\\UTIL\\NEW\\*.*", "A:"},
       {"/M", "/A", "/F"}},
      {"backup c:\\ a: /f:720 /d:01-02-1993 /l:c:\\log.txt",
       "BACKUP",
       {"c:\\", "a:"},
       {"/F:720", "/D:01-02-1993", "/L:C:\\LOG.TXT"}},
      {"attrib +r -a file.txt", "ATTRIB", {"+r", "-a", "file.txt"}, {}},
      {"restore a: c:\\*.*,/s", "RESTORE", {"a:", "c:\\*.*"}, {"/S"}},
  };
  for (const SplitCase& split : cases) {
    const CommandWords words = SplitCommandLine(split.Line);
    EXPECT_EQ(words.Name, split.Name) << "line '" << split.Line << "'";
    EXPECT_EQ(words.Arguments, split.Arguments) << "line '" << split.Line << "'";
    EXPECT_EQ(words.Switches, split.Switches) << "line '" << split.Line << "'";
  }
}

TEST(CommandLineWords, SwitchesAndTheirValues) {
  const CommandWords words = SplitCommandLine("BACKUP C:\\ A: /S /F:720 /L");
  EXPECT_TRUE(HasSwitch(words, "/S"));
  EXPECT_TRUE(HasSwitch(words, "/F"));
  EXPECT_FALSE(HasSwitch(words, "/M"));
  EXPECT_EQ(SwitchValue(words, "/F"), "720");
  // A switch given without a value yields an empty string, one not given yields nullopt, so the
  // two can be told apart.
  EXPECT_EQ(SwitchValue(words, "/L"), "");
  EXPECT_EQ(SwitchValue(words, "/A"), std::nullopt);
  EXPECT_EQ(UnknownSwitch(words, {"/S", "/F", "/L"}), "");
  // The switch comes back with its value, as "/F:720", though the list of known ones holds bare
  // letters.
  EXPECT_EQ(UnknownSwitch(words, {"/S", "/L"}), "/F:720");
}

class InterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MapDrive('C', FixtureImage("fat_16"));
    SelectDrive('C');
  }
};

TEST_F(InterpreterTest, UnknownCommandsAreBadCommands) {
  // "dirx" and "BACKUPS" begin with real command names: a name has to match whole.
  for (const char* line : {"FORMAT A:", "dirx", "COPY A B", "BACKUPS"}) {
    const DosRun run = RunDosLine(line);
    EXPECT_EQ(run.ExitCode, 1) << line;
    EXPECT_EQ(run.Output, "Bad command or file name\n") << line;
  }
  EXPECT_EQ(RunDosLine("").ExitCode, 0);
  EXPECT_EQ(RunDosLine("").Output, "");
}

TEST_F(InterpreterTest, VersionNamesTheProgram) {
  const DosRun run = RunDosLine("ver");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_NE(run.Output.find("Stashfix DOS Version "), std::string::npos) << run.Output;
}

TEST_F(InterpreterTest, ChangeDirectoryShowsAndChanges) {
  EXPECT_EQ(RunDosLine("CD").Output, "C:\\\n");
  EXPECT_EQ(RunDosLine("cd util\\normal").ExitCode, 0);
  EXPECT_EQ(CurrentDirectory('C'), "C:\\UTIL\\NORMAL");
  EXPECT_EQ(RunDosLine("cd..").ExitCode, 0);
  EXPECT_EQ(RunDosLine("CD").Output, "C:\\UTIL\n");
  EXPECT_EQ(RunDosLine("CD C:").Output, "C:\\UTIL\n");
  EXPECT_EQ(RunDosLine("CD\\").ExitCode, 0);
  EXPECT_EQ(CurrentDirectory('C'), "C:\\");

  // Each refused CD must leave the directory alone, which the last check of the test confirms. A
  // file's name is refused in the same words as a missing directory.
  const DosRun missing = RunDosLine("CD NOWHERE");
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_EQ(missing.Output, "Invalid directory\n");
  const DosRun file = RunDosLine("CD README.TXT");
  EXPECT_EQ(file.Output, "Invalid directory\n");
  EXPECT_EQ(RunDosLine("CD Q:").Output, "Invalid drive specified\n");
  EXPECT_EQ(RunDosLine("CD A B").Output, "Too many parameters\n");
  EXPECT_EQ(CurrentDirectory('C'), "C:\\");
}

TEST_F(InterpreterTest, DriveLetterChangesTheCurrentDrive) {
  MapDrive('D', FixtureImage("fat_32"));
  EXPECT_EQ(RunDosLine("d:").ExitCode, 0);
  EXPECT_EQ(CurrentDrive(), 'D');
  const DosRun unmapped = RunDosLine("Q:");
  EXPECT_EQ(unmapped.ExitCode, 1);
  EXPECT_EQ(unmapped.Output, "Invalid drive specified\n");
  EXPECT_EQ(CurrentDrive(), 'D');
}

TEST_F(InterpreterTest, DriveWithoutADisketteIsNotReady) {
  MapDisketteBox('A', ScratchFolder() + "/box");
  // CD A:\X must report the drive, not "Invalid directory": the missing diskette is noticed before
  // X is looked up.
  for (const char* line : {"DIR A:", "ATTRIB A:\\*.*", "CD A:\\X", "DIR A:\\X\\*.*"}) {
    const DosRun run = RunDosLine(line);
    EXPECT_EQ(run.ExitCode, 1) << line;
    EXPECT_NE(run.Output.find("Not ready reading drive A\n"), std::string::npos)
        << line << ": " << run.Output;
  }
}

TEST_F(InterpreterTest, PromptRunsLinesUntilExit) {
  // D: is not mapped here, so its line fails and the prompt carries on. EXIT still ends with code
  // 0, and VER after it leaves no output.
  const DosRun run = RunDosPrompt("cd util\nd:\nEXIT\nVER\n");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Output,
            "\nC:\\>"
            "\nC:\\UTIL>Invalid drive specified\n"
            "\nC:\\UTIL>");
  EXPECT_TRUE(ExitRequested());
}

TEST_F(InterpreterTest, PromptEndsAtTheEndOfInputWithTheLastExitCode) {
  const DosRun run = RunDosPrompt("nonsense\n");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Output, "\nC:\\>Bad command or file name\n\nC:\\>");
  // This tells the end of input from a typed EXIT, which sets the flag.
  EXPECT_FALSE(ExitRequested());
}

}  // namespace
