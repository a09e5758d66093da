// The command line of stashfix-dos: its drives, then "/C" and the line a
// program hands it (COMSPEC's way), or nothing for the prompt.
#include "dos/shell/dos_command_line.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "dos/sets/backup_diskettes.h"
#include "dos/sets/backup_sets_in_box.h"
#include "dos/shell/command_text.h"
#include "dos/shell/interpreter.h"
#include "platform/core/ascii_text.h"
#include "platform/core/dos_error.h"
#include "platform/core/dos_names.h"
#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/drive_option.h"
#include "platform/drives/drive_table.h"
#include "platform/pc/console.h"

namespace stashfix::dos {

namespace {

// Reads the program's arguments, maps the drives they and the environment name, and then runs one
// DOS line, the prompt or a listing of backup sets. ParseArguments only records what was asked;
// RunStashfixDos acts on the record afterwards, in a fixed order: settings first, then the drives,
// then the drive to start on. The letters that MapDrives returns go on to SelectStartDrive,
// because a table's drive may have been replaced by an option's. Whatever is refused on the way is
// thrown as BadOption and ends as one line on standard error with exit code 2.
constexpr std::string_view UsageText =
    "Usage: stashfix-dos [--drive L=PATH[:N]]... [--diskettes L=FOLDER]...\n"
    "                    [--emulator-view] [--backup-set N|all] [--prompt] [/C LINE]\n"
    "       stashfix-dos [--diskettes L=FOLDER]... --list-sets\n"
    "       stashfix-dos --help | --version\n"
    "\n"
    "A DOS command interpreter with BACKUP and RESTORE built in, over FAT images,\n"
    "partitioned disk images, block devices, folders and diskette boxes.\n"
    "\n"
    "  --drive L=PATH     map drive letter L to a FAT image, a partitioned disk\n"
    "                     image, a block device or a folder; PATH:N takes MBR\n"
    "                     partition N (1-4). BACKUP and ATTRIB -A record what\n"
    "                     a folder file was (user.stashfix.backup): once a Linux\n"
    "                     program changes it, its archive bit is set\n"
    "  --diskettes L=FOLDER\n"
    "                     make A: or B: a diskette drive whose diskettes are the\n"
    "                     images DISK0001.IMG, DISK0002.IMG, ... in FOLDER (made\n"
    "                     when missing; one that cannot be written is only read)\n"
    "  --emulator-view    see and write the folder drives of --drive as DOS\n"
    "                     emulators do: archive bits in user.DOSATTRIB alone\n"
    "  --backup-set N     RESTORE from a diskette box takes its Nth newest backup\n"
    "                     set: 1 (the default) the newest, 2 the one before, ...;\n"
    "                     all: every set, oldest first, each file from its newest\n"
    "  --prompt           BACKUP and RESTORE wait for a key at each diskette of a\n"
    "                     box too (by default they name its image and go on)\n"
    "  --list-sets        list the backup sets of each diskette box, newest first,\n"
    "                     numbered as --backup-set takes them, and end\n"
    "  /C LINE            run the command line LINE and end with its exit code\n"
    "  -h, --help         show this text and end\n"
    "  -V, --version      show the version and end\n"
    "\n"
    "Drives: those of the program that starts it (Stashfix hands them over in\n"
    "STASHFIX_DRIVES, with its current drive and directories), then those of\n"
    "--drive and --diskettes, which replace a drive of the same letter. Each\n"
    "image, device and diskette box is locked while it is mapped: one that another\n"
    "program uses is refused. A diskette box shares its folder with no other drive.\n"
    "\n"
    "Commands: BACKUP, RESTORE, DIR [/S] [/W] [/A[:attributes]],\n"
    "ATTRIB [+R|-R] [+A|-A] [+S|-S] [+H|-H] [/S], CD, VER, EXIT and a drive letter.\n"
    "BACKUP and RESTORE use the root of a diskette (a box's drive, or A: or B:\n"
    "mapped to a diskette-sized image) and the directory \\BACKUP of any other drive.\n"
    "Exit status: the command's exit code with /C (BACKUP and RESTORE: 0 done,\n"
    "1 no files found, 2 some files not done, 3 stopped by Ctrl+C or at the end of\n"
    "input, 4 an error); 0 after --list-sets; 2 refused at start.\n";

// --version: the program, its version, who holds the copyright and the
// licence, as GNU programs say them.
constexpr std::string_view VersionText = "stashfix-dos " STASHFIX_VERSION "\n" STASHFIX_COPYRIGHT
                                         "\n"
                                         "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                         "This is free software: you are free to change and "
                                         "redistribute it.\n"
                                         "There is NO WARRANTY, to the extent permitted by law.\n";

// What ParseArguments found. Nothing is mapped while it is filled, so a mistake in a later
// argument is reported before any drive is touched.
struct DosCommandLine {
  std::vector<DriveOption> Drives;
  std::vector<DriveOption> DisketteBoxes;
  int BackupSet = 1;      // --backup-set (AllBackupSets for all)
  bool Prompt = false;    // --prompt
  bool ListSets = false;  // --list-sets
  // Reaches only the drives of --drive: MapDrives hands it to MapDrive, not to the table's drives
  // or the boxes.
  bool EmulatorView = false;
  // Kept apart from Line, so that a bare "/C" runs an empty line and ends instead of opening the
  // prompt.
  bool RunOneLine = false;  // /C
  std::string Line;
  bool Help = false;
  bool Version = false;
};

// Thrown for anything refused at start. Message lacks the program's name, which RunStashfixDos
// puts before it; DosError is turned into this type where the option or variable at fault is still
// known.
struct BadOption {
  std::string Message;
};

// "--NAME VALUE" or "--NAME=VALUE".
std::string OptionValue(const std::vector<std::string>& arguments, std::size_t& index,
                        std::string& name) {
  const std::string& argument = arguments[index];
  // Only the first '=' splits, since the value may hold more: "--drive=C=disk.img" gives the name
  // "--drive" and the value "C=disk.img".
  if (const auto equals = argument.find('='); equals != std::string::npos) {
    name = argument.substr(0, equals);
    return argument.substr(equals + 1);
  }
  name = argument;
  if (index + 1 >= arguments.size())
    throw BadOption{name + " needs a value"};
  // index is the loop counter of ParseArguments; moving it on keeps the value from being read as
  // an option of its own. The next argument is taken whatever it looks like, even when it starts
  // with "--".
  return arguments[++index];
}

// The number of --backup-set: 1 to 9999 (a box holds no more images), or 0.
int BackupSetNumberOf(const std::string& text) {
  // At most four digits, which keeps the number at 9999 or below and the sum below far from
  // overflowing.
  if (text.empty() || text.size() > 4)
    return 0;
  int number = 0;
  for (const char digit : text) {
    // Signs and blanks are refused too, so "-1" and "+2" give 0.
    if (digit < '0' || digit > '9')
      return 0;
    // "12" goes 0, 1, 12. Zeros in front change nothing ("0007" is 7), and "0" itself ends as 0,
    // the same answer as for text that is no number.
    number = number * 10 + (digit - '0');
  }
  return number;
}

// Options first; "/C" takes the rest of the arguments, joined by blanks, as
// the line (a program hands it over as one argument).
DosCommandLine ParseArguments(const std::vector<std::string>& arguments) {
  DosCommandLine line;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    // Either case of the letter will do. The loop ends here, so options after it belong to the DOS
    // line: "/C DIR --help" runs "DIR --help" and shows no usage text.
    if (ToUpper(argument) == "/C") {
      line.RunOneLine = true;
      for (std::size_t rest = index + 1; rest < arguments.size(); ++rest) {
        // A blank goes between two arguments only, never before the first.
        if (rest > index + 1)
          line.Line += ' ';
        line.Line += arguments[rest];
      }
      break;
    }
    if (argument == "--help" || argument == "-h") {
      line.Help = true;
    } else if (argument == "--version" || argument == "-V") {
      line.Version = true;
    } else if (argument == "--emulator-view") {
      line.EmulatorView = true;
    } else if (argument == "--prompt") {
      line.Prompt = true;
    } else if (argument == "--list-sets") {
      line.ListSets = true;
    } else if (argument == "--backup-set" || argument.rfind("--backup-set=", 0) == 0) {
      std::string name;
      const std::string value = OptionValue(arguments, index, name);
      line.BackupSet = ToUpper(value) == "ALL" ? AllBackupSets : BackupSetNumberOf(value);
      // The word is tested again so that "all" passes whatever value AllBackupSets has; for any
      // other text 0 means a number that cannot be used. Given twice, the last --backup-set
      // counts.
      if (line.BackupSet == 0 && ToUpper(value) != "ALL")
        throw BadOption{"--backup-set " + value +
                        ": give a number from 1 (the newest set) up, or all"};
    } else if (argument.rfind("--drive", 0) == 0 || argument.rfind("--diskettes", 0) == 0) {
      std::string name;
      const std::string value = OptionValue(arguments, index, name);
      DriveOption option;
      // The branch is entered by prefix alone, so a longer word such as "--drives=X" arrives here
      // as well. It matches neither name below, and this text then stays as the problem to report.
      std::string problem = "unknown option '" + name + "' (see --help)";
      if (name == "--drive") {
        problem = ParseDriveOption(value, option);
        // Added before problem is looked at, which does no harm: a problem throws, and the whole
        // record is dropped with it.
        line.Drives.push_back(option);
      } else if (name == "--diskettes") {
        problem = ParseDisketteOption(value, option);
        line.DisketteBoxes.push_back(option);
      }
      if (!problem.empty())
        throw BadOption{problem};
    } else {
      throw BadOption{"unknown option '" + argument + "' (see --help)"};
    }
  }
  return line;
}

// The drive as the messages quote it, "C=disk.img"; the partition number is left out.
std::string DriveText(const DriveOption& drive) {
  return std::string(1, drive.Letter) + "=" + drive.Path;
}

// The drive table in the environment (none: a table without drives).
DriveTable TableFromEnvironment() {
  DriveTable table;
  const char* text = std::getenv(DriveTableVariable);
  // An unset variable is no error. The options must then give at least one drive, or MapDrives
  // refuses to start.
  if (text == nullptr)
    return table;
  if (const std::string problem = ReadDriveTable(text, table); !problem.empty()) {
    throw BadOption{std::string(DriveTableVariable) + " is damaged: " + problem +
                    " (it is the drive table that Stashfix hands the programs it starts)"};
  }
  return table;
}

// The drives of the table, then those of the options, each of which
// replaces the table's drive of its letter; a letter once in the options.
// Returns the letters the options mapped.
std::string MapDrives(const DosCommandLine& line, const DriveTable& table) {
  // Shared by both kinds of option, so "--drive A=X" together with "--diskettes A=Y" is refused.
  // The two loops over take finish before anything is mapped, and the letters are complete when
  // the table's drives are told which of them to yield.
  std::string letters;
  const auto take = [&letters](const DriveOption& drive, std::string_view option) {
    if (letters.find(drive.Letter) != std::string::npos) {
      throw BadOption{std::string(option) + " " + DriveText(drive) + ": drive " + drive.Letter +
                      ": is mapped already"};
    }
    letters += drive.Letter;
  };
  for (const DriveOption& drive : line.Drives)
    take(drive, "--drive");
  for (const DriveOption& box : line.DisketteBoxes)
    take(box, "--diskettes");
  // The diskette boxes last, so that a box is made only once no drive
  // refuses it its place.
  const auto mapTable = [&](TableDrivesToMap which) {
    try {
      MapTableDrives(table, letters, which);
    } catch (const DosError& error) {
      // Names the variable, as the user typed no option that could be blamed.
      throw BadOption{std::string(DriveTableVariable) + ": " + error.Message};
    }
  };
  mapTable(TableDrivesToMap::AllButBoxes);
  for (const DriveOption& drive : line.Drives) {
    try {
      MapDrive(drive.Letter, drive.Path, drive.Partition,
               line.EmulatorView ? FolderView::Emulators : FolderView::BackupRecords);
    } catch (const DosError& error) {
      throw BadOption{"--drive " + DriveText(drive) + ": " + error.Message};
    }
  }
  mapTable(TableDrivesToMap::DisketteBoxes);
  for (const DriveOption& box : line.DisketteBoxes) {
    try {
      MapDisketteBox(box.Letter, box.Path);
    } catch (const DosError& error) {
      throw BadOption{"--diskettes " + DriveText(box) + ": " + error.Message};
    }
  }
  // Either source is enough: a table with drives needs no option, and an option needs no table.
  if (letters.empty() && table.Drives.empty()) {
    throw BadOption{
        "no drive is mapped: give one with --drive L=PATH, for example "
        "--drive C=disk.img (see --help)"};
  }
  return letters;
}

// The table's current drive and directories; without a table, C: when it
// is mapped, else the lowest mapped letter.
void SelectStartDrive(const DriveTable& table, const std::string& replacedLetters) {
  // 0 stands for no current drive in the table; the choice by letter below is then used.
  if (table.CurrentDrive != 0) {
    try {
      EnterTableDirectories(table, replacedLetters);
    } catch (const DosError& error) {
      throw BadOption{std::string(DriveTableVariable) + ": " + error.Message};
    }
    return;
  }
  // A and B stand last, so a diskette drive is chosen only when no other letter is mapped: with A:
  // and D: mapped, D: becomes the current drive.
  for (const char letter : std::string_view("CDEFGHIJKLMNOPQRSTUVWXYZAB")) {
    if (DriveIsMapped(letter)) {
      SelectDrive(letter);
      return;
    }
  }
}

// "03-05-1993 14:07", the day (and time) a set was last written.
std::string WrittenText(const BackupSetDetails& set) {
  char text[32];
  // The remainders bound the width of each field, so that even odd numbers from a damaged set fit
  // the buffer.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", set.Month % 100, set.Day % 100,
                set.Year % 10000);
  std::string written = text;
  if (set.TimeKnown) {
    std::snprintf(text, sizeof text, " %02d:%02d", set.Hours % 100, set.Minutes % 100);
    written += text;
  }
  return written;
}

// "master", "master + 2 add-ons", "add-on": how the set was started and
// what was added since, as far as the set tells.
std::string KindText(const BackupSetDetails& set) {
  // Tested before the history, which is not consulted for a set of this form.
  if (set.Set.Form == BackupForm::OlderForm)
    return "older DOS set";
  if (!set.History.Known)
    return "master or add-on not recorded";
  // Two add-ons after a master give "master + 2 add-ons", one gives "master + 1 add-on", none just
  // "master".
  std::string kind = set.History.StartedByAddOn ? "add-on" : "master";
  if (set.History.AddOns > 0) {
    kind += " + " + std::to_string(set.History.AddOns) +
            (set.History.AddOns == 1 ? " add-on" : " add-ons");
  }
  return kind;
}

// The lines of --list-sets for one box: its sets newest first, numbered
// as --backup-set takes them.
void ListBackupSets(char letter) {
  const std::vector<BackupSetDetails> sets = DescribeBackupSetsInBox(letter);
  const std::string drive = DriveName(letter);
  if (sets.empty()) {
    std::cout << "The diskette box of drive " << drive << " holds no backup set\n";
    return;
  }
  std::cout << "Backup sets in the diskette box of drive " << drive << ", newest first:\n";
  // The vector is walked from its back, as the newest set is its last element. The test lowers the
  // unsigned index before the body uses it, so the body sees size - 1 down to 0. Of three sets,
  // index 2 is shown as number 1 and index 0 as number 3.
  for (std::size_t index = sets.size(); index-- > 0;) {
    const BackupSetDetails& set = sets[index];
    const int first = set.Set.FirstImage;
    // The images of a set follow each other: first 3 with a count of 2 ends at 4, and both names
    // are shown. With a count of 1 one name is enough.
    const int last = first + set.Set.ImageCount - 1;
    std::string images = DisketteImageName(letter, first);
    if (last != first)
      images += "-" + DisketteImageName(letter, last);
    std::cout << "  " << sets.size() - index << "  " << WrittenText(set) << "  " << KindText(set)
              << "  " << images << "  " << set.Files << (set.Files == 1 ? " file  " : " files  ")
              << set.Bytes << (set.Bytes == 1 ? " byte" : " bytes");
    // This note and the next are independent; a set may carry both on its line.
    if (!set.Set.Complete)
      std::cout << "  (incomplete: no diskette is marked its last)";
    if (set.Unreadable)
      std::cout << "  (a diskette of it cannot be read)";
    std::cout << "\n";
  }
}

// --list-sets: every diskette box mapped, A: before B:.
int ListEveryBox() {
  // Tells "no box mapped" from "a box without sets": an empty box is listed too and ends with 0.
  bool listed = false;
  for (const char letter : {'A', 'B'}) {
    // Being mapped is not enough, since A: or B: may also be a plain image given with --drive.
    if (!DriveIsMapped(letter) || !IsDisketteDrive(letter))
      continue;
    try {
      ListBackupSets(letter);
    } catch (const DosError& error) {
      std::cerr << "stashfix-dos: --list-sets: drive " << letter
                << ": cannot be read: " << DosMessageOf(error) << "\n";
      // The first box that fails ends the listing, so after an error on A: the sets of B: are not
      // shown.
      return 4;
    }
    listed = true;
  }
  if (!listed) {
    std::cerr << "stashfix-dos: --list-sets lists the sets of a diskette box: give one with "
                 "--diskettes A=FOLDER\n";
    return 2;
  }
  std::cout << std::flush;
  return 0;
}

}  // namespace

int RunStashfixDos(const std::vector<std::string>& arguments) {
  DosCommandLine line;
  try {
    line = ParseArguments(arguments);
    // Answered before the environment is read, so the help appears even when the drive table is
    // damaged. A bad option still comes first, because all arguments are parsed by now.
    if (line.Help) {
      std::cout << UsageText;
      return 0;
    }
    if (line.Version) {
      std::cout << VersionText;
      return 0;
    }
    if (line.ListSets && line.RunOneLine)
      throw BadOption{"--list-sets lists the backup sets and ends: it takes no /C"};
    const DriveTable table = TableFromEnvironment();
    ChooseBackupSet(line.BackupSet);
    ChoosePromptsOnBoxes(line.Prompt);
    // A listing only reads: a missing box stays missing.
    if (!line.ListSets)
      EnableDriveWriting();
    // Writing has to be decided before this call, as mapping can already make the image folder of
    // a missing box.
    const std::string replacedLetters = MapDrives(line, table);
    SelectStartDrive(table, replacedLetters);
  } catch (const BadOption& bad) {
    std::cerr << "stashfix-dos: " << bad.Message << "\n";
    return 2;
  }
  // Returns before the console is started; the listing goes straight to standard output.
  if (line.ListSets)
    return ListEveryBox();
  StartConsole();
  // The code is kept in a variable so that EndConsole runs before the program returns it.
  const int exitCode = line.RunOneLine ? RunDosCommand(line.Line) : RunCommandPrompt();
  EndConsole();
  return exitCode;
}

}  // namespace stashfix::dos
