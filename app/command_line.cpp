// The command line: options that set up the PC (drives, printer, sound,
// headless keys) and the command tail that the program itself reads.
#include "app/command_line.h"

#include <exception>
#include <iostream>
#include <optional>
#include <string_view>

#include "app/error_handlers.h"
#include "app/program_flow.h"
#include "platform/ascii_text.h"
#include "platform/command_tail.h"
#include "platform/dos_drives.h"
#include "platform/dos_error.h"
#include "platform/key_notation.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/session.h"
#include "platform/speaker.h"

namespace {

constexpr std::string_view UsageText =
    "Usage: stashfix [--drive L=PATH]... [--cd L:\\DIR] [--printer SINK] [--sound MODE]\n"
    "                [--headless] [--keys KEYS] [--screen-log FILE] [--help] [--version]\n"
    "                [--] [TAIL...]\n"
    "\n"
    "Shows which directories of a DOS drive hold files changed since the last backup.\n"
    "\n"
    "  --drive L=PATH     map drive letter L to a FAT image, a partitioned disk image or a\n"
    "                     block device; PATH:N takes MBR partition N (1-4) of a disk image\n"
    "  --cd L:\\DIR        start drive L in that directory instead of its root\n"
    "  --printer SINK     LPT1: a file (appended to), a character device, or |COMMAND\n"
    "                     (default: the file LPT1.PRN in the current folder)\n"
    "  --sound MODE       speaker (default), off, or wav:FILE\n"
    "  --headless         keep the screen in memory and read keys only from --keys\n"
    "  --keys KEYS        type keys ahead: characters, \\e Esc, \\r Enter, {Up}, {F1}, ...\n"
    "  --screen-log FILE  write the screen as text at each key wait and at the end\n"
    "  TAIL               what DOS would hand the program, e.g. /D to map drive D:\n";

struct DriveMapping {
  char Letter = 0;
  std::string Path;
  int Partition = 0;
};

struct CommandLine {
  std::vector<DriveMapping> Drives;
  std::string StartDirectory;  // --cd
  std::string PrinterSink = "LPT1.PRN";
  std::string SoundMode = "speaker";
  SessionOptions Session;
  std::string Keys;
  std::vector<std::string> Tail;
  bool Help = false;
  bool Version = false;
};

// A bad command line: the message names the option.
struct BadOption {
  std::string Message;
};

bool IsDriveLetter(char c) {
  return UpperAscii(c) >= 'A' && UpperAscii(c) <= 'Z';
}

// "C=disk.img" or "C=disk.img:2" (partition 2 of the MBR).
DriveMapping DriveMappingOf(const std::string& value) {
  if (value.size() < 3 || !IsDriveLetter(value[0]) || value[1] != '=') {
    throw BadOption{"--drive wants L=PATH (a drive letter, '=' and a path), not '" + value + "'"};
  }
  DriveMapping mapping{UpperAscii(value[0]), value.substr(2), 0};
  const auto colon = mapping.Path.rfind(':');
  if (colon != std::string::npos && colon + 2 == mapping.Path.size() &&
      mapping.Path[colon + 1] >= '1' && mapping.Path[colon + 1] <= '4') {
    mapping.Partition = mapping.Path[colon + 1] - '0';
    mapping.Path.resize(colon);
  }
  if (mapping.Path.empty())
    throw BadOption{"--drive " + value + ": the path is empty"};
  return mapping;
}

// The options, each with whether it takes a value (after "=" or as the next
// argument).
enum class Option {
  Drive,
  StartDirectory,
  Printer,
  Sound,
  Headless,
  Keys,
  ScreenLog,
  Help,
  Version
};

struct KnownOption {
  std::string_view Name;
  Option Meaning;
  bool TakesValue;
};

constexpr KnownOption KnownOptions[] = {
    {"--drive", Option::Drive, true},          {"--cd", Option::StartDirectory, true},
    {"--printer", Option::Printer, true},      {"--sound", Option::Sound, true},
    {"--headless", Option::Headless, false},   {"--keys", Option::Keys, true},
    {"--screen-log", Option::ScreenLog, true}, {"--help", Option::Help, false},
    {"--version", Option::Version, false},
};

const KnownOption& KnownOptionNamed(const std::string& name) {
  for (const KnownOption& known : KnownOptions) {
    if (known.Name == name)
      return known;
  }
  throw BadOption{"unknown option '" + name + "' (see --help)"};
}

// Records what an option asks for; value is empty for an option without one.
void ApplyOption(CommandLine& line, Option option, const std::string& value) {
  switch (option) {
    case Option::Drive:
      line.Drives.push_back(DriveMappingOf(value));
      break;
    case Option::StartDirectory:
      if (value.size() < 3 || !IsDriveLetter(value[0]) || value[1] != ':' || value[2] != '\\')
        throw BadOption{"--cd wants L:\\DIR, not '" + value + "'"};
      line.StartDirectory = value;
      break;
    case Option::Printer:
      if (value.empty() || value == "|")
        throw BadOption{"--printer wants a file, a device or |COMMAND"};
      line.PrinterSink = value;
      break;
    case Option::Sound:
      line.SoundMode = value;
      break;
    case Option::Headless:
      line.Session.Headless = true;
      break;
    case Option::Keys:
      line.Keys = value;
      break;
    case Option::ScreenLog:
      if (value.empty())
        throw BadOption{"--screen-log wants a file name"};
      line.Session.ScreenLog = value;
      break;
    case Option::Help:
      line.Help = true;
      break;
    case Option::Version:
      line.Version = true;
      break;
  }
}

// Options first ("--NAME" or "--NAME=VALUE"), then the command tail: every
// argument that is not an option, and everything after "--".
CommandLine ParseArguments(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
      line.Tail.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    std::optional<std::string> inlineValue;
    if (const auto equals = argument.find('='); equals != std::string::npos) {
      inlineValue = argument.substr(equals + 1);
      argument.resize(equals);
    }
    const KnownOption& known = KnownOptionNamed(argument);
    std::string value;
    if (known.TakesValue && inlineValue) {
      value = *inlineValue;
    } else if (known.TakesValue) {
      if (i + 1 >= arguments.size())
        throw BadOption{argument + " needs a value"};
      value = arguments[++i];
    } else if (inlineValue) {
      throw BadOption{argument + " takes no value"};
    }
    ApplyOption(line, known.Meaning, value);
  }
  return line;
}

std::string JoinedTail(const std::vector<std::string>& tail) {
  std::string joined;
  for (const auto& part : tail) {
    if (!joined.empty())
      joined += ' ';
    joined += part;
  }
  return joined;
}

void MapDrives(const std::vector<DriveMapping>& drives) {
  if (drives.empty()) {
    throw BadOption{
        "no drive is mapped: give one with --drive L=PATH, for example "
        "--drive C=disk.img (see --help)"};
  }
  for (const auto& drive : drives) {
    try {
      MapDrive(drive.Letter, drive.Path, drive.Partition);
    } catch (const DosError& error) {
      throw BadOption{"--drive " + std::string(1, drive.Letter) + "=" + drive.Path + ": " +
                      error.Message};
    }
  }
}

// C: when it is mapped, else the lowest mapped letter.
void SelectStartDrive() {
  char startDrive = 0;
  for (char letter = 'Z'; letter >= 'A'; --letter) {
    if (DriveIsMapped(letter))
      startDrive = letter;
  }
  SelectDrive(DriveIsMapped('C') ? 'C' : startDrive);
}

void EnterStartDirectory(const std::string& directory) {
  if (directory.empty())
    return;
  try {
    ChangeDirectory(directory);
  } catch (const DosError& error) {
    throw BadOption{"--cd " + directory + ": " + error.Message};
  }
}

void ChooseSound(const std::string& mode) {
  if (!SetSoundMode(mode))
    throw BadOption{"--sound wants speaker, off or wav:FILE, not '" + mode + "'"};
}

void TypeKeysAhead(const std::string& notation) {
  const ParsedKeys keys = ParseKeyNotation(notation);
  if (!keys.Problem.empty())
    throw BadOption{"--keys: " + keys.Problem};
  TypeAhead(keys.DosKeys);
}

// Sets up the PC the command line describes, one step a line: the drives,
// the start drive and its directory, then what the platform keeps for the
// run. Throws BadOption.
void SetUpPc(const CommandLine& line) {
  MapDrives(line.Drives);
  SelectStartDrive();
  EnterStartDirectory(line.StartDirectory);
  ChooseSound(line.SoundMode);
  SetPrinterSink(line.PrinterSink);
  SetCommandTail(JoinedTail(line.Tail));
  TypeKeysAhead(line.Keys);
}

}  // namespace

int RunStashfix(const std::vector<std::string>& arguments) {
  CommandLine line;
  try {
    line = ParseArguments(arguments);
    if (line.Help) {
      std::cout << UsageText;
      return 0;
    }
    if (line.Version) {
      std::cout << "stashfix " << STASHFIX_VERSION << "\n";
      return 0;
    }
    SetUpPc(line);
  } catch (const BadOption& bad) {
    std::cerr << "stashfix: " << bad.Message << "\n";
    return 2;
  }

  int exitStatus = 0;
  std::string message;
  try {
    StartSession(line.Session);
    RunProgram();
  } catch (const ProgramEnd& end) {
    exitStatus = end.ExitStatus;
    message = end.Message;
  } catch (const DosError& error) {
    // An error in a stretch of the run with no handler of the program's own.
    exitStatus = 1;
    try {
      ReportUnhandledError(error);
    } catch (const ProgramEnd& end) {
      // An interrupt while the report waited for the tones.
      exitStatus = end.ExitStatus;
    }
  } catch (const std::exception& error) {
    message = std::string("internal error: ") + error.what();
    exitStatus = 1;
  }
  FinishTones();
  EndSession();
  ClosePrinter();
  if (!message.empty())
    std::cerr << "stashfix: " << message << "\n";
  return exitStatus;
}
