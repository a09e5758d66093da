// The command interpreter: a line split into its command and words, the
// command looked up in the table of built-in commands and run.
#include "dos/shell/interpreter.h"

#include <string>

#include "dos/backup/backup_command.h"
#include "dos/restore/restore_command.h"
#include "dos/sets/backup_diskettes.h"
#include "dos/sets/backup_sets_in_box.h"
#include "dos/shell/command_text.h"
#include "dos/shell/directory_commands.h"
#include "platform/core/ascii_text.h"
#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/console.h"

namespace stashfix::dos {

namespace {

bool ExitWasRun = false;

int RunVersion(const CommandWords&) {
  WriteConsoleLine();
  WriteConsoleLine("Stashfix DOS Version " STASHFIX_VERSION);
  WriteConsoleLine();
  return 0;
}

int RunExit(const CommandWords&) {
  ExitWasRun = true;
  return 0;
}

using CommandRunner = int (*)(const CommandWords&);

struct BuiltInCommand {
  std::string_view Name;
  CommandRunner Run;
};

// One command a line, so that a command added is one line added.
// clang-format off
constexpr BuiltInCommand BuiltInCommands[] = {
    {"BACKUP", RunBackup},
    {"CD", RunChangeDirectory},
    {"CHDIR", RunChangeDirectory},
    {"DIR", RunDirectory},
    {"ATTRIB", RunAttributes},
    {"RESTORE", RunRestore},
    {"VER", RunVersion},
    {"EXIT", RunExit},
};
// clang-format on

// "A:" alone: that drive becomes the current one.
int RunDriveChange(const CommandWords& words) {
  const char letter = words.Name[0];
  if (letter < 'A' || letter > 'Z' || !DriveIsMapped(letter) || !words.Arguments.empty()) {
    WriteConsoleLine(InvalidDriveMessage);
    return 1;
  }
  SelectDrive(letter);
  return 0;
}

// The prompt DOS shows with PROMPT $P$G: "C:\>", "C:\UTIL>". A drive that
// cannot say its directory (no diskette) shows only its letter.
std::string PromptText() {
  const char letter = CurrentDrive();
  if (letter == 0)
    return ">";
  try {
    return CurrentDirectory(letter) + ">";
  } catch (const DosError&) {
    return std::string(1, letter) + ":>";
  }
}

}  // namespace

int RunDosCommand(std::string_view line) {
  const CommandWords words = SplitCommandLine(line);
  if (words.Name.empty())
    return 0;
  try {
    if (words.Name.size() == 2 && words.Name[1] == ':')
      return RunDriveChange(words);
    for (const BuiltInCommand& command : BuiltInCommands) {
      if (command.Name == words.Name)
        return command.Run(words);
    }
  } catch (const DosError& error) {
    WriteConsoleLine(DosMessageOf(error));
    return 1;
  }
  WriteConsoleLine(BadCommandMessage);
  return 1;
}

int RunCommandPrompt() {
  int exitCode = 0;
  while (!ExitWasRun && !ConsoleStopArrived()) {
    WriteConsoleLine();
    WriteConsoleText(PromptText());
    std::string line;
    if (!ReadConsoleLine(line))
      break;
    if (ConsoleBreakArrived()) {
      // Ctrl+C while the line was typed: the line is dropped, as DOS drops it.
      WriteConsoleBreak();
      ClearConsoleBreak();
      continue;
    }
    exitCode = RunDosCommand(line);
    ClearConsoleBreak();
  }
  return exitCode;
}

bool ExitRequested() {
  return ExitWasRun;
}

void ResetInterpreter() {
  ExitWasRun = false;
  ChooseBackupSet(1);
  ChoosePromptsOnBoxes(false);
}

}  // namespace stashfix::dos
