// The command line: options that set up the PC (drives, printer, sound,
// headless keys) and the command tail that the program itself reads.
#include "app/command_line.h"

#include <exception>
#include <iostream>
#include <optional>
#include <string_view>

#include "app/app_values.h"
#include "app/error_handlers.h"
#include "app/program_flow.h"
#include "jobs/backup_jobs.h"
#include "platform/core/ascii_text.h"
#include "platform/core/dos_error.h"
#include "platform/core/dos_names.h"
#include "platform/core/interrupt.h"
#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/drive_option.h"
#include "platform/pc/command_interpreter.h"
#include "platform/pc/command_tail.h"
#include "platform/pc/key_notation.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/printer.h"
#include "platform/pc/session.h"
#include "platform/pc/speaker.h"
#include "report/machine_report.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"

namespace stashfix::app {

namespace {

constexpr std::string_view UsageText =
    "Usage: stashfix [--drive L=PATH]... [--diskettes L=FOLDER]... [--cd L:\\DIR]\n"
    "                [--emulator-view] [--printer SINK] [--sound MODE] [--headless]\n"
    "                [--keys KEYS] [--screen-log FILE]\n"
    "                [--report FILE [--report-files]] [--fail-if-changed]\n"
    "                [--check | --backup OPTION [--target A|B]]\n"
    "                [--help] [--version] [--] [TAIL...]\n"
    "\n"
    "Shows which directories of a DOS drive hold files changed since the last backup.\n"
    "\n"
    "  --drive L=PATH     map drive letter L to a FAT image, a partitioned disk image, a\n"
    "                     block device or a folder; PATH:N takes MBR partition N (1-4).\n"
    "                     A folder file that a Linux program changed since our BACKUP\n"
    "                     or ATTRIB -A marked it backed up has its archive bit set\n"
    "  --emulator-view    see folder drives as DOS emulators do: archive bits from\n"
    "                     user.DOSATTRIB alone, changes made outside DOS not seen\n"
    "  --diskettes L=FOLDER\n"
    "                     make A: or B: a diskette drive whose diskettes are the images\n"
    "                     DISK0001.IMG, DISK0002.IMG, ... in FOLDER (made when missing;\n"
    "                     never in a folder mapped as a drive)\n"
    "  --cd L:\\DIR        start drive L in that directory instead of its root\n"
    "  --printer SINK     LPT1: a file (appended to), a character device, a named pipe,\n"
    "                     or |COMMAND (default: the file LPT1.PRN in the current folder)\n"
    "  --sound MODE       speaker (default), off, or wav:FILE\n"
    "  --headless         keep the screen in memory and read keys only from --keys\n"
    "  --keys KEYS        type keys ahead: characters, \\e Esc, \\r Enter, {Up}, {F1}, ...\n"
    "  --screen-log FILE  write the screen as text at each key wait and at the end\n"
    "  --report FILE      when the search ends, write what it found for other programs:\n"
    "                     JSON, or CSV when FILE ends in .csv; - is standard output\n"
    "                     (written there when the run ends); it also gives the changed\n"
    "                     files where the search does not look (the root's, those in\n"
    "                     directories the mapping passes over)\n"
    "  --report-files     list in the report each changed file of every directory it\n"
    "                     gives: name, size, date, time, long name, path from the root\n"
    "  --fail-if-changed  end with status 3 instead of 0 when a directory requires backup\n"
    "  --check            map and search with no terminal, screen or key; print one line\n"
    "                     (C: 19 of 41 directories require backup (46.3%)), ended\n"
    "                     by (and N changed files where the search does not look: see\n"
    "                     --report) when there are such; end with 0, or 3 when a\n"
    "                     directory requires backup\n"
    "  --backup OPTION    with no terminal, screen or key, run the automated backup of\n"
    "                     option 2 to 5 of the backup options window through COMSPEC\n"
    "                     and print how its BACKUP commands ended\n"
    "  --target A|B       the diskette drive --backup backs up to (default A)\n"
    "  -h, --help         show this text and end\n"
    "  -V, --version      show the version and end\n"
    "  TAIL               what DOS would hand the program, e.g. /D to map drive D:\n"
    "\n"
    "Exit status: 0 a normal end; 1 an error ended the run, or a BACKUP ended with 2\n"
    "or more or could not be started; 2 refused at start; 3 a normal end of --check\n"
    "or --fail-if-changed when a directory requires backup; 130 interrupted.\n"
    "The screens without a terminal: --headless --keys '\\e\\eq' ends every run.\n";

struct DriveMapping {
  char Letter = 0;
  std::string Path;
  int Partition = 0;
  std::string_view OptionName = "--drive";  // or "--diskettes"
};

struct CommandLine {
  std::vector<DriveMapping> Drives;
  std::vector<DriveMapping> DisketteBoxes;  // --diskettes: letter and folder
  std::string StartDirectory;               // --cd
  bool EmulatorView = false;
  std::string PrinterSink = "LPT1.PRN";
  std::string SoundMode = "speaker";
  SessionOptions Session;
  std::string ScreenLog;
  std::string Report;  // --report: a file, "-" for standard output, "" for none
  bool ReportFiles = false;
  bool FailIfChanged = false;
  RunMode Mode;
  bool TargetGiven = false;
  bool SoundGiven = false;
  bool KeysGiven = false;
  std::string Keys;
  std::vector<std::string> Tail;
  bool Help = false;
  bool Version = false;
};

// --version: the program, its version, who holds the copyright and the
// licence, as GNU programs say them.
constexpr std::string_view VersionText = "stashfix " STASHFIX_VERSION "\n" STASHFIX_COPYRIGHT
                                         "\n"
                                         "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                         "This is free software: you are free to change and "
                                         "redistribute it.\n"
                                         "There is NO WARRANTY, to the extent permitted by law.\n";

// A bad command line: the message names the option.
struct BadOption {
  std::string Message;
};

DriveMapping DriveMappingOf(const std::string& value) {
  DriveOption option;
  if (const std::string problem = ParseDriveOption(value, option); !problem.empty())
    throw BadOption{problem};
  return DriveMapping{option.Letter, option.Path, option.Partition};
}

DriveMapping DisketteMappingOf(const std::string& value) {
  DriveOption option;
  if (const std::string problem = ParseDisketteOption(value, option); !problem.empty())
    throw BadOption{problem};
  return DriveMapping{option.Letter, option.Path, 0, "--diskettes"};
}

// The options, each with whether it takes a value (after "=" or as the next
// argument).
enum class Option {
  Drive,
  Diskettes,
  StartDirectory,
  EmulatorView,
  Printer,
  Sound,
  Headless,
  Keys,
  ScreenLog,
  Report,
  ReportFiles,
  FailIfChanged,
  Check,
  Backup,
  Target,
  Help,
  Version
};

struct KnownOption {
  std::string_view Name;
  Option Meaning;
  bool TakesValue;
};

constexpr KnownOption KnownOptions[] = {
    {"--drive", Option::Drive, true},
    {"--diskettes", Option::Diskettes, true},
    {"--cd", Option::StartDirectory, true},
    {"--printer", Option::Printer, true},
    {"--sound", Option::Sound, true},
    {"--headless", Option::Headless, false},
    {"--keys", Option::Keys, true},
    {"--screen-log", Option::ScreenLog, true},
    {"--report", Option::Report, true},
    {"--fail-if-changed", Option::FailIfChanged, false},
    {"--check", Option::Check, false},
    {"--backup", Option::Backup, true},
    {"--target", Option::Target, true},
    {"--help", Option::Help, false},
    {"--version", Option::Version, false},
    {"--report-files", Option::ReportFiles, false},
    {"--emulator-view", Option::EmulatorView, false},
};

// Writes the report kept for standard output; "" or why it could not be.
std::string WriteStandardOutputReport(const std::string& text) {
  if (text.empty())
    return "";
  std::cout << text << std::flush;
  if (!std::cout)
    return "--report -: the report could not be written to standard output";
  return "";
}

// --backup's option: 2 to 5, as the backup options window numbers them.
BackupOption UnattendedBackupOptionOf(const std::string& value) {
  if (value == "1") {
    throw BadOption{
        "--backup 1: option 1 asks for each directory's type on the screen, so it cannot run "
        "without one; give 2 or 3 (every directory requiring backup, added to its set or on "
        "new masters) or 4 or 5 (the whole drive, the same)"};
  }
  if (value.size() != 1 || value[0] < '2' || value[0] > '5')
    throw BadOption{"--backup wants an option of the backup options window, 2 to 5, not '" + value +
                    "'"};
  return static_cast<BackupOption>(value[0] - '0');
}

// --target: the diskette drive A or B ("A", "b:").
std::string TargetDriveOf(const std::string& value) {
  const bool drive = (value.size() == 1 || (value.size() == 2 && value[1] == ':')) &&
                     (UpperAscii(value[0]) == 'A' || UpperAscii(value[0]) == 'B');
  if (!drive)
    throw BadOption{"--target wants the diskette drive A or B, not '" + value + "'"};
  return std::string(1, UpperAscii(value[0])) + ":";
}

// What a check or an automated backup from the command line cannot go
// with: they run without a terminal, a screen or a key.
void RefuseWhatAnUnattendedRunCannotUse(const CommandLine& line) {
  if (line.TargetGiven && line.Mode.Kind != RunKind::Backup)
    throw BadOption{"--target goes with --backup"};
  if (line.ReportFiles && line.Report.empty())
    throw BadOption{"--report-files goes with --report"};
  if (line.Mode.Kind == RunKind::Screens)
    return;
  const std::string mode = line.Mode.Kind == RunKind::Check ? "--check" : "--backup";
  if (line.KeysGiven)
    throw BadOption{mode + " runs no screen and reads no key: --keys goes with the screens"};
  if (line.SoundGiven && line.SoundMode == "speaker")
    throw BadOption{mode + " runs without a terminal: --sound speaker cannot go with it"};
  if (line.Mode.Kind == RunKind::Backup && line.Report == "-")
    throw BadOption{
        "--backup: standard output carries BACKUP's own messages and the summary, not the report "
        "(give --report FILE)"};
}

// An automated backup needs the command interpreter COMSPEC names; it is
// looked at before anything else is done.
void RefuseMissingInterpreter(const CommandLine& line) {
  if (line.Mode.Kind != RunKind::Backup)
    return;
  if (const std::string problem = CommandInterpreterProblem(); !problem.empty())
    throw BadOption{"--backup needs the command interpreter that runs BACKUP: " + problem +
                    " (for example COMSPEC=$(command -v stashfix-dos))"};
}

// The lines for standard output at the end (for standard error when the
// report is standard output's, so that the report stays whole): a check's
// summary, and what became of the automated backups. A backup run with
// nothing to back up says so with the check's line.
void WriteRunSummaries(const CommandLine& line) {
  std::ostream& out = line.Report == "-" ? std::cerr : std::cout;
  const std::string backup = BackupSummaryText();
  const bool check =
      line.Mode.Kind == RunKind::Check || (line.Mode.Kind == RunKind::Backup && backup.empty());
  if (const std::string summary = check ? CheckSummaryText() : ""; !summary.empty())
    out << summary << "\n";
  if (!backup.empty())
    out << backup << "\n";
  out << std::flush;
}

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
    case Option::Diskettes:
      line.DisketteBoxes.push_back(DisketteMappingOf(value));
      break;
    case Option::StartDirectory:
      if (value.size() < 3 || !IsDriveLetter(value[0]) || value[1] != ':' || value[2] != '\\')
        throw BadOption{"--cd wants L:\\DIR, not '" + value + "'"};
      line.StartDirectory = value;
      break;
    case Option::EmulatorView:
      line.EmulatorView = true;
      break;
    case Option::Printer:
      if (value.empty() || value == "|")
        throw BadOption{"--printer wants a file, a device or |COMMAND"};
      line.PrinterSink = value;
      break;
    case Option::Sound:
      line.SoundMode = value;
      line.SoundGiven = true;
      break;
    case Option::Headless:
      line.Session.Headless = true;
      break;
    case Option::Keys:
      line.Keys = value;
      line.KeysGiven = true;
      break;
    case Option::ScreenLog:
      if (value.empty())
        throw BadOption{"--screen-log wants a file name"};
      line.ScreenLog = value;
      break;
    case Option::Report:
      if (value.empty())
        throw BadOption{"--report wants a file name, or - for standard output"};
      line.Report = value;
      break;
    case Option::ReportFiles:
      line.ReportFiles = true;
      break;
    case Option::FailIfChanged:
      line.FailIfChanged = true;
      break;
    case Option::Check:
      if (line.Mode.Kind == RunKind::Backup)
        throw BadOption{"--check and --backup are two kinds of run: give one"};
      line.Mode.Kind = RunKind::Check;
      break;
    case Option::Backup:
      if (line.Mode.Kind == RunKind::Check)
        throw BadOption{"--check and --backup are two kinds of run: give one"};
      line.Mode.Kind = RunKind::Backup;
      line.Mode.Option = UnattendedBackupOptionOf(value);
      break;
    case Option::Target:
      line.Mode.Target = TargetDriveOf(value);
      line.TargetGiven = true;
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
    // The short forms of --help and --version; any other word that does not
    // start with "--" is the tail's, as DOS would hand it over.
    if (!optionsEnded && (argument == "-h" || argument == "-V")) {
      ApplyOption(line, argument == "-h" ? Option::Help : Option::Version, "");
      continue;
    }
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

// A letter may be mapped once: the second mapping of it is refused.
void RefuseDoubledLetters(const std::vector<DriveMapping>& drives) {
  for (size_t later = 1; later < drives.size(); ++later) {
    for (size_t earlier = 0; earlier < later; ++earlier) {
      if (drives[earlier].Letter == drives[later].Letter) {
        throw BadOption{std::string(drives[later].OptionName) + " " +
                        std::string(1, drives[later].Letter) + "=" + drives[later].Path +
                        ": drive " + drives[later].Letter + ": is mapped already (to " +
                        drives[earlier].Path + ")"};
      }
    }
  }
}

// LPT1 is opened on the first byte; what it names is checked now, once the
// drives are mapped, so that no report lands on a block device or a mapped volume.
void RefuseUnusablePrinter(const std::string& sink) {
  if (const std::string why = PrinterSinkRefusal(sink); !why.empty())
    throw BadOption{"--printer " + sink + ": " + why};
}

void OpenSoundOutput(const std::string& mode) {
  if (const std::string why = SetSoundMode(mode); !why.empty())
    throw BadOption{"--sound " + mode + ": " + why};
}

void OpenScreenLogFile(const std::string& path) {
  if (path.empty())
    return;
  if (const std::string why = OpenScreenLog(path); !why.empty())
    throw BadOption{"--screen-log " + path + ": " + why};
}

void OpenReportFile(const std::string& target, bool listFiles) {
  if (target.empty())
    return;
  if (const std::string why = OpenMachineReport(target); !why.empty())
    throw BadOption{"--report " + target + ": " + why};
  if (listFiles)
    ListFilesInMachineReport();
}

// The drives first, then the diskette boxes; a letter is mapped once,
// whichever option names it.
void MapDrives(const std::vector<DriveMapping>& drives,
               const std::vector<DriveMapping>& disketteBoxes, FolderView view) {
  if (drives.empty()) {
    throw BadOption{
        "no drive is mapped: give one with --drive L=PATH, for example "
        "--drive C=disk.img (see --help)"};
  }
  std::vector<DriveMapping> letters = drives;
  letters.insert(letters.end(), disketteBoxes.begin(), disketteBoxes.end());
  RefuseDoubledLetters(letters);
  for (const auto& drive : drives) {
    try {
      MapDrive(drive.Letter, drive.Path, drive.Partition, view);
    } catch (const DosError& error) {
      throw BadOption{"--drive " + std::string(1, drive.Letter) + "=" + drive.Path + ": " +
                      error.Message};
    }
  }
  for (const auto& box : disketteBoxes) {
    try {
      MapDisketteBox(box.Letter, box.Path);
    } catch (const DosError& error) {
      throw BadOption{"--diskettes " + std::string(1, box.Letter) + "=" + box.Path + ": " +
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

void TypeKeysAhead(const std::string& notation) {
  const ParsedKeys keys = ParseKeyNotation(notation);
  if (!keys.Problem.empty())
    throw BadOption{"--keys: " + keys.Problem};
  TypeAhead(keys.DosKeys);
}

// Sets up the PC the command line describes, one step a line: the drives,
// the start drive and its directory, then what the platform keeps for the
// run. The output files come last: they are created (or emptied) only when
// everything else is sound. Throws BadOption.
void SetUpPc(const CommandLine& line) {
  RefuseWhatAnUnattendedRunCannotUse(line);
  RefuseMissingInterpreter(line);
  MapDrives(line.Drives, line.DisketteBoxes,
            line.EmulatorView ? FolderView::Emulators : FolderView::BackupRecords);
  SelectStartDrive();
  EnterStartDirectory(line.StartDirectory);
  RefuseUnusablePrinter(line.PrinterSink);
  SetPrinterSink(line.PrinterSink);
  SetCommandTail(JoinedTail(line.Tail));
  TypeKeysAhead(line.Keys);
  // A check or a backup from the command line sounds nothing unless a WAV is asked for.
  OpenSoundOutput(line.Mode.Kind != RunKind::Screens && !line.SoundGiven ? "off" : line.SoundMode);
  OpenScreenLogFile(line.ScreenLog);
  OpenReportFile(line.Report, line.ReportFiles);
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
      std::cout << VersionText;
      return 0;
    }
    SetUpPc(line);
  } catch (const BadOption& bad) {
    EndSession();  // closes a screen log opened for the session
    CloseMachineReport();
    std::cerr << "stashfix: " << bad.Message << "\n";
    return 2;
  }

  // A check or a backup from the command line runs with no terminal at all:
  // the screen is kept in memory, as with --headless.
  SessionOptions session = line.Session;
  TheApp.ChosenRunMode = line.Mode;
  if (line.Mode.Kind != RunKind::Screens)
    session.Headless = true;
  HandScreenColour(line.Mode.Kind == RunKind::Screens);
  int exitStatus = 0;
  std::string message;
  try {
    StartSession(session);
    RunProgram();
  } catch (const ProgramEnd& end) {
    exitStatus = end.ExitStatus;
    message = end.Message;
  } catch (const DosError& error) {
    // An error in a stretch of the run with no handler of the program's own.
    exitStatus = 1;
    message = "the run ended with an error: " + ErrorReportText(error);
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
  // The end waits for the tones and the printer's command while the last
  // screen still stands; an interrupt cuts both waits short and is the status.
  FinishTones();
  const std::string printerFailure = ClosePrinter();
  if (InterruptHasArrived())
    exitStatus = 130;
  const std::string screenLogFailure = EndSession();
  // The terminal is the shell's again: a report for standard output goes
  // below the last screen, or down the pipe.
  const std::string reportFailure =
      CloseMachineReport() + WriteStandardOutputReport(MachineReportForStandardOutput());
  WriteRunSummaries(line);
  if (!message.empty())
    std::cerr << "stashfix: " << message << "\n";
  // A printer command, a screen log or a report that failed fails the run.
  for (const std::string& failure : {printerFailure, screenLogFailure, reportFailure}) {
    if (failure.empty())
      continue;
    std::cerr << "stashfix: " << failure << "\n";
    if (exitStatus == 0)
      exitStatus = 1;
  }
  // A BACKUP that failed, or could not be started, fails the run.
  if (BackupRunFailed()) {
    if (message.empty())
      std::cerr << "stashfix: " << BackupFailureText() << "\n";
    if (exitStatus == 0)
      exitStatus = 1;
  }
  // Only a normal end tells "something requires backup" from "all current".
  if (exitStatus == 0 && line.FailIfChanged && TheScan.BackupCount > 0)
    exitStatus = ChangedExitStatus;
  return exitStatus;
}

}  // namespace stashfix::app
