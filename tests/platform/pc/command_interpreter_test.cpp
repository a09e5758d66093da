#include "platform/pc/command_interpreter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/dos_error.h"
#include "platform/core/interrupt.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/drive_table.h"
#include "platform/pc/screen.h"
#include "platform/pc/session.h"
#include "tests/support/recording_interpreter.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

std::string WriteScript(const std::string& folder, const std::string& body) {
  const std::string path = folder + "/interpreter.sh";
  std::ofstream(path) << "#!/bin/sh\n" << body;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// The DosError RunCommandLine throws, or nullopt when it returns.
std::optional<DosError> ErrorOfRun(std::string_view line) {
  try {
    RunCommandLine(line);
  } catch (const DosError& error) {
    return error;
  }
  return std::nullopt;
}

TEST(CommandInterpreter, HandsExactlySwitchAndLineAsTwoArguments) {
  struct Case {
    std::string Line;      // cp437
    std::string Expected;  // the second argument as UTF-8
  };
  const std::vector<Case> cases = {
      {"BACKUP C:\\UTIL\\NEW\\*.* A: /M /A /F", "BACKUP C:\\UTIL\\NEW\\*.* A: /M /A /F"},
      {"BACKUP C:\\*.* B: /S /F", "BACKUP C:\\*.* B: /S /F"},
      // Characters a shell would act on stay text.
      {"BACKUP C:\\R&D\\*.* A: /F; echo x > y | z $(true) `id` \"q\" 'r' %PATH% ^!",
       "BACKUP C:\\R&D\\*.* A: /F; echo x > y | z $(true) `id` \"q\" 'r' %PATH% ^!"},
      // cp437 letters reach the interpreter as UTF-8.
      {"BACKUP C:\\M\x81NZE\\*.* A: /F", "BACKUP C:\\M\xC3\xBCNZE\\*.* A: /F"},
  };
  for (const auto& c : cases) {
    const RecordingInterpreter interpreter("");
    EXPECT_FALSE(ErrorOfRun(c.Line)) << c.Line;
    EXPECT_EQ(interpreter.Record(), "2\n/C\n" + c.Expected + "\n") << "line: " << c.Line;
  }
}

// A failing exit code is the caller's to read, not an error of the start.
TEST(CommandInterpreter, WaitsForTheInterpreterWhateverItsExitStatus) {
  const std::string folder = ScratchFolder();
  const std::string done = folder + "/done.txt";
  ComspecSetting comspec(WriteScript(folder, "sleep 0.3\necho finished >'" + done + "'\nexit 3\n"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ErrorOfRun("BACKUP C:\\*.* A: /S /F"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_EQ(FileBytes(done), "finished\n");
}

TEST(CommandInterpreter, InterruptKeysWhileItRunsStopTheInterpreterAndNotTheRun) {
  // The terminal sends Ctrl+C and Ctrl+\ to us and to the interpreter alike:
  // each script sends the signal to its parent (this program) and then to
  // itself, which must end it before it can note that it survived.
  struct Case {
    const char* Name;
    int Signal;
  };
  const std::vector<Case> cases = {{"INT", SIGINT}, {"QUIT", SIGQUIT}};
  for (const auto& c : cases) {
    const std::string folder = ScratchFolder();
    const std::string survived = folder + "/survived.txt";
    ComspecSetting comspec(WriteScript(folder, std::string("kill -") + c.Name + " $PPID\nkill -" +
                                                   c.Name + " $$\necho yes >'" + survived + "'\n"));
    StartSession(SessionOptions{true});
    EXPECT_FALSE(ErrorOfRun("BACKUP C:\\*.* A: /S /F")) << c.Name;
    EXPECT_NO_THROW(CheckInterrupt()) << c.Name;
    EXPECT_FALSE(std::filesystem::exists(survived)) << c.Name << " was ignored by the interpreter";
    if (c.Signal == SIGINT) {
      // Once the interpreter has ended, Ctrl+C ends the run again.
      std::raise(SIGINT);
      EXPECT_THROW(CheckInterrupt(), ProgramEnd);
    }
    EndSession();
  }
}

// The interpreter's environment holds the drive table of the drives mapped
// now and the screen's current colour, in place of any it had; the rest
// of the environment is ours.
TEST(CommandInterpreter, HandsTheDrivesAndTheColourOn) {
  const std::string folder = ScratchFolder();
  const std::string image = folder + "/c.img";
  std::filesystem::copy_file(FixtureImage("fat_16"), image);
  MapDrive('C', image);
  MapDrive('D', FixtureImage("fat_32"));
  SelectDrive('D');
  ChangeDirectory("C:\\UTIL\\NORMAL");
  SetColour(Colour::White, Colour::Blue);
  setenv(DriveTableVariable, "left over", 1);
  setenv("STASHFIX_CONSOLE_COLOUR", "07", 1);
  setenv("STASHFIX_TEST_KEPT", "kept", 1);
  const std::string seen = folder + "/seen.txt";
  ComspecSetting comspec(WriteScript(folder, "env >" + ShellQuoted(seen) + "\n"));
  EXPECT_FALSE(ErrorOfRun("BACKUP C:\\*.* A: /S /F"));
  unsetenv(DriveTableVariable);
  unsetenv("STASHFIX_CONSOLE_COLOUR");
  unsetenv("STASHFIX_TEST_KEPT");
  std::vector<std::string> tables;
  std::vector<std::string> colours;
  bool kept = false;
  std::istringstream lines(FileBytes(seen));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("STASHFIX_DRIVES=", 0) == 0)
      tables.push_back(line.substr(16));
    if (line.rfind("STASHFIX_CONSOLE_COLOUR=", 0) == 0)
      colours.push_back(line.substr(24));
    kept = kept || line == "STASHFIX_TEST_KEPT=kept";
  }
  EXPECT_EQ(tables, std::vector<std::string>{"C=volume,0," + image + ",\\UTIL\\NORMAL D=volume,0," +
                                             FixtureImage("fat_32") + ",\\ current=D"});
  EXPECT_EQ(colours, std::vector<std::string>{"1F"});
  EXPECT_TRUE(kept);
  ResetScreen();
  ResetDrives();
}

// SIGTERM and SIGHUP that reach the program while the interpreter runs
// are passed on to it; once it has ended the run ends with 130. Each
// script sends the signal to its parent (this program) and notes what it
// is sent in turn.
TEST(CommandInterpreter, StopSignalsArePassedOnAndEndTheRun) {
  for (const std::string name : {"TERM", "HUP"}) {
    SCOPED_TRACE(name);
    const std::string folder = ScratchFolder();
    const std::string got = folder + "/got.txt";
    // The sleep ends with the script, so that nothing outlives the test.
    ComspecSetting comspec(WriteScript(
        folder, "sleep 10 &\nsleeping=$!\ntrap 'echo " + name + " >" + ShellQuoted(got) +
                    "; kill $sleeping; exit 0' " + name + "\nkill -" + name + " $PPID\nwait\n"));
    StartSession(SessionOptions{true});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(EndStatusOf([] { RunCommandLine("BACKUP C:\\*.* A: /S /F"); }), 130);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(FileBytes(got), name + "\n");
    EndSession();
  }
}

TEST(CommandInterpreter, AnInterpreterThatWillNotEndIsKilledAfterThreeSeconds) {
  const std::string folder = ScratchFolder();
  // The ignored signal stays ignored through exec: sleep itself ignores it.
  ComspecSetting comspec(WriteScript(folder, "trap '' TERM\nkill -TERM $PPID\nexec sleep 30\n"));
  StartSession(SessionOptions{true});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(EndStatusOf([] { RunCommandLine("BACKUP C:\\*.* A: /S /F"); }), 130);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(2900));
  EXPECT_LT(waited, std::chrono::seconds(10));
  EndSession();
}

TEST(CommandInterpreter, AnInterpreterThatCannotStartIsADosError) {
  const std::string folder = ScratchFolder();
  const std::string notExecutable = folder + "/plain.txt";
  std::ofstream(notExecutable) << "echo never\n";
  struct Case {
    std::optional<std::string> Comspec;
    int Number;
    std::string Message;  // the error report's text for the number
  };
  const std::vector<Case> cases = {
      {std::nullopt, 53, "File not found"},               // not in the environment
      {std::string(), 53, "File not found"},              // empty
      {folder + "/no-such-shell", 53, "File not found"},  // missing
      {notExecutable, 75, "Path/File access error"},      // not executable
      // A folder passes the access check; exec refuses it.
      {folder, 75, "Path/File access error"},
  };
  for (const auto& c : cases) {
    const std::string shown = c.Comspec ? *c.Comspec : "(unset)";
    ComspecSetting comspec(c.Comspec);
    const auto error = ErrorOfRun("BACKUP C:\\*.* A: /S /F");
    ASSERT_TRUE(error) << "COMSPEC " << shown;
    EXPECT_EQ(error->Number, c.Number) << "COMSPEC " << shown;
    EXPECT_EQ(error->Message, c.Message) << "COMSPEC " << shown;
    EXPECT_NE(error->Place.find("RunCommandLine COMSPEC"), std::string::npos) << error->Place;
    if (c.Comspec && !c.Comspec->empty()) {
      EXPECT_EQ(error->Place, "RunCommandLine COMSPEC=" + *c.Comspec);
    }
  }
}

// A program that only reads its drives gives its shared locks up while the
// interpreter runs, so that our DOS started there may write them, and takes
// them back afterwards: another writer is refused again.
TEST(CommandInterpreter, TheLocksOnTheDrivesAreGivenUpWhileItRuns) {
  const std::string folder = ScratchFolder();
  const std::string image = folder + "/disk.img";
  std::filesystem::copy_file(FixtureImage("fat_16"), image);
  MapDrive('C', image);
  const std::string writer =
      ShellQuoted(STASHFIX_DOS_BINARY) + " --drive C=" + ShellQuoted(image) + " /C DIR";
  const std::string status = folder + "/status";
  ComspecSetting comspec(
      WriteScript(folder, writer + " >/dev/null 2>&1 </dev/null\necho $? >" + status + "\n"));
  EXPECT_FALSE(ErrorOfRun("BACKUP C:\\*.* A: /S"));
  EXPECT_EQ(FileBytes(status), "0\n") << "the writer the interpreter started was refused";
  const std::string errors = folder + "/errors";
  const int after = std::system((writer + " >/dev/null 2>" + errors + " </dev/null").c_str());
  EXPECT_EQ(WIFEXITED(after) ? WEXITSTATUS(after) : -1, 2);
  EXPECT_EQ(FileBytes(errors),
            "stashfix-dos: --drive C=" + image + ": is in use by another program\n");
  ResetDrives();
}

}  // namespace

namespace {

// How the interpreter ended comes back: its exit code, or the signal that
// ended it.
TEST(CommandInterpreter, TellsHowTheInterpreterEnded) {
  const std::string folder = ScratchFolder();
  const struct {
    std::string Body;
    int ExitCode;
    int Signal;
  } cases[] = {
      {"exit 0\n", 0, 0},
      {"exit 4\n", 4, 0},
      {"exit 255\n", 255, 0},
      {"kill -TERM $$\n", 0, SIGTERM},
  };
  for (const auto& c : cases) {
    const ComspecSetting comspec(WriteScript(folder, c.Body));
    const CommandEnd end = RunCommandLine("BACKUP C:\\*.* A: /S /F");
    EXPECT_TRUE(end.Known) << c.Body;
    EXPECT_EQ(end.ExitCode, c.ExitCode) << c.Body;
    EXPECT_EQ(end.Signal, c.Signal) << c.Body;
  }
}

// The check made before an automated backup from the command line says
// why COMSPEC cannot be started, without starting anything.
TEST(CommandInterpreter, ProblemOfComspecIsSaidBeforeAnyStart) {
  const std::string folder = ScratchFolder();
  const std::string notExecutable = folder + "/not-executable.sh";
  std::ofstream(notExecutable) << "echo never\n";
  const RecordingInterpreter working("");
  const std::string script = working.Script();
  const struct {
    std::optional<std::string> Comspec;
    std::string Problem;
  } cases[] = {
      {std::nullopt, "COMSPEC is not set"},
      {std::string(), "COMSPEC is not set"},
      {folder + "/no-such-shell",
       "COMSPEC=" + folder + "/no-such-shell: No such file or directory"},
      {notExecutable, "COMSPEC=" + notExecutable + ": Permission denied"},
      {folder, "COMSPEC=" + folder + ": not a program"},
      {script, ""},
  };
  for (const auto& c : cases) {
    const ComspecSetting comspec(c.Comspec);
    EXPECT_EQ(CommandInterpreterProblem(), c.Problem) << c.Comspec.value_or("(unset)");
  }
  EXPECT_EQ(working.Record(), "") << "nothing was started";
}

}  // namespace
