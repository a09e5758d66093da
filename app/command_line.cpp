// The command line: options that set up the PC (drives, printer, sound,
// headless keys) and the command tail that the program itself reads.
#include "app/command_line.h"

#include <exception>
#include <iostream>
#include <optional>
#include <string_view>

#include "app/error_handlers.h"
#include "app/program_flow.h"
#include "platform/command_tail.h"
#include "platform/diskette_drives.h"
#include "platform/dos_drives.h"
#include "platform/dos_error.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/session.h"
#include "platform/speaker.h"

namespace {

constexpr std::string_view UsageText =
    "Usage: stashfix [--drive L=PATH]... [--diskettes L=FOLDER] [--cd L:\\DIR]\n"
    "                [--printer SINK] [--sound MODE] [--headless] [--keys KEYS]\n"
    "                [--screen-log FILE] [--help] [--version] [--] [TAIL...]\n"
    "\n"
    "Shows which directories of a DOS drive hold files changed since the last backup.\n"
    "\n"
    "  --drive L=PATH     map drive letter L to a FAT image, a partitioned disk image or a\n"
    "                     block device; PATH:N takes MBR partition N (1-4) of a disk image\n"
    "  --diskettes L=FOLDER\n"
    "                     make A: or B: a diskette drive whose diskettes are the images\n"
    "                     DISK0001.IMG, DISK0002.IMG, ... in FOLDER (made when missing)\n"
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
  std::vector<DriveMapping> DisketteBoxes;  // --diskettes: letter and folder
  std::string StartDirectory;               // --cd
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

char UpperLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool IsDriveLetter(char c) {
  return UpperLetter(c) >= 'A' && UpperLetter(c) <= 'Z';
}

// "C=disk.img" or "C=disk.img:2" (partition 2 of the MBR).
DriveMapping DriveMappingOf(const std::string& value) {
  if (value.size() < 3 || !IsDriveLetter(value[0]) || value[1] != '=') {
    throw BadOption{"--drive wants L=PATH (a drive letter, '=' and a path), not '" + value + "'"};
  }
  DriveMapping mapping{UpperLetter(value[0]), value.substr(2), 0};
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
    const auto valueOf = [&]() -> std::string {
      if (inlineValue)
        return *inlineValue;
      if (i + 1 >= arguments.size())
        throw BadOption{argument + " needs a value"};
      return arguments[++i];
    };
    const auto noValue = [&]() {
      if (inlineValue)
        throw BadOption{argument + " takes no value"};
    };
    if (argument == "--drive") {
      line.Drives.push_back(DriveMappingOf(valueOf()));
    } else if (argument == "--diskettes") {
      const std::string value = valueOf();
      if (value.size() < 3 || (UpperLetter(value[0]) != 'A' && UpperLetter(value[0]) != 'B') ||
          value[1] != '=') {
        throw BadOption{"--diskettes wants A=FOLDER or B=FOLDER, not '" + value + "'"};
      }
      line.DisketteBoxes.push_back(DriveMapping{UpperLetter(value[0]), value.substr(2), 0});
    } else if (argument == "--cd") {
      line.StartDirectory = valueOf();
      if (line.StartDirectory.size() < 3 || !IsDriveLetter(line.StartDirectory[0]) ||
          line.StartDirectory[1] != ':' || line.StartDirectory[2] != '\\') {
        throw BadOption{"--cd wants L:\\DIR, not '" + line.StartDirectory + "'"};
      }
    } else if (argument == "--printer") {
      line.PrinterSink = valueOf();
      if (line.PrinterSink.empty() || line.PrinterSink == "|") {
        throw BadOption{"--printer wants a file, a device or |COMMAND"};
      }
    } else if (argument == "--sound") {
      line.SoundMode = valueOf();
    } else if (argument == "--headless") {
      noValue();
      line.Session.Headless = true;
    } else if (argument == "--keys") {
      line.Keys = valueOf();
    } else if (argument == "--screen-log") {
      line.Session.ScreenLog = valueOf();
      if (line.Session.ScreenLog.empty())
        throw BadOption{"--screen-log wants a file name"};
    } else if (argument == "--help") {
      noValue();
      line.Help = true;
    } else if (argument == "--version") {
      noValue();
      line.Version = true;
    } else {
      throw BadOption{"unknown option '" + argument + "' (see --help)"};
    }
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

// Maps the drives, selects the start drive and its directory, and hands the
// other settings to the platform. Throws BadOption.
void SetUpPc(const CommandLine& line) {
  if (line.Drives.empty()) {
    throw BadOption{
        "no drive is mapped: give one with --drive L=PATH, for example "
        "--drive C=disk.img (see --help)"};
  }
  for (const auto& drive : line.Drives) {
    try {
      MapDrive(drive.Letter, drive.Path, drive.Partition);
    } catch (const DosError& error) {
      throw BadOption{"--drive " + std::string(1, drive.Letter) + "=" + drive.Path + ": " +
                      error.Message};
    }
  }
  for (const auto& box : line.DisketteBoxes) {
    try {
      MapDisketteBox(box.Letter, box.Path);
    } catch (const DosError& error) {
      throw BadOption{"--diskettes " + std::string(1, box.Letter) + "=" + box.Path + ": " +
                      error.Message};
    }
  }
  // C: when it is mapped, else the lowest mapped letter.
  char startDrive = 0;
  for (char letter = 'Z'; letter >= 'A'; --letter) {
    if (DriveIsMapped(letter))
      startDrive = letter;
  }
  SelectDrive(DriveIsMapped('C') ? 'C' : startDrive);
  if (!line.StartDirectory.empty()) {
    try {
      ChangeDirectory(line.StartDirectory);
    } catch (const DosError& error) {
      throw BadOption{"--cd " + line.StartDirectory + ": " + error.Message};
    }
  }
  if (!SetSoundMode(line.SoundMode)) {
    throw BadOption{"--sound wants speaker, off or wav:FILE, not '" + line.SoundMode + "'"};
  }
  SetPrinterSink(line.PrinterSink);
  SetCommandTail(JoinedTail(line.Tail));
  try {
    TypeAhead(ParseKeyNotation(line.Keys));
  } catch (const ProgramEnd& end) {
    throw BadOption{"--keys: " + end.Message};
  }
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
