// BACKUP: the command line, the prompts, the files copied part by part onto
// the diskettes, the commits and the archive bits, the log and the exit code.
//
// The order that keeps a stop harmless: a file's data and its record are on
// the diskette (BACKUP.nnn closed, CONTROL.nnn written anew, the diskette's
// writes committed and flushed) before its archive bit is cleared on the
// source, which is written only by that and by the log. The diskette's and
// the source's writes are group commits (dos_files.h), so that a commit
// costs a few flushes, not one a file; files are committed a thousand or a
// megabyte at a time, and always before a prompt, a new diskette or the end.
// The long names of a file and its directories (a FAT volume's VFAT names,
// a folder's host names) go into LONGNAME.nnn of the diskette that holds
// its first part.
#include "dos/backup/backup_command.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "dos/backup/backup_sources.h"
#include "dos/backup/backup_writer.h"
#include "dos/sets/backup_diskettes.h"
#include "dos/sets/backup_exit_codes.h"
#include "dos/sets/backup_long_names.h"
#include "dos/sets/backup_set.h"
#include "dos/sets/backup_sets_in_box.h"
#include "dos/shell/command_text.h"
#include "dos/shell/date_time_text.h"
#include "platform/core/ascii_text.h"
#include "platform/core/clock.h"
#include "platform/core/dos_error.h"
#include "platform/core/dos_names.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "platform/pc/console.h"

namespace stashfix::dos {

namespace {

constexpr int DefaultFormatKb = 1440;
constexpr std::size_t CopyChunkBytes = 32768;
// A commit after this many files, or this many bytes, whichever comes first.
constexpr std::size_t CommitFiles = 1024;
constexpr std::uint64_t CommitBytes = 1024 * 1024;
// At most this many files written since the last commit are kept open.
constexpr std::size_t CheckFiles = 32;

constexpr std::string_view NoFilesMessage = "Warning! No files were found to back up";
constexpr std::string_view KeyPrompt = "Strike any key when ready";

struct BackupOptions {
  BackupSource Source;
  char Target = 0;
  SourceFilter Filter;
  bool AddOn = false;  // /A
  int FormatKb = DefaultFormatKb;
  std::string LogPath;  // "C:\BACKUP.LOG" with /L, else ""
};

// A file whose last part is on the diskette since the last commit, kept
// open until then, or until CheckFiles others are open, so that the commit
// can tell whether it changed since.
struct WrittenFile {
  SourceFile File;
  int FirstDiskette = 0;  // the sequence number of the diskette of its first part
  int Handle = -1;        // -1 once closed
  bool Changed = false;   // it had changed when its handle was closed
};

struct BackupRun {
  BackupOptions Options;
  BackupTarget Target;
  SetDiskette Diskette;
  bool DisketteOpen = false;
  std::vector<WrittenFile> Written;
  std::uint64_t WrittenBytes = 0;
  std::size_t OpenWritten = 0;  // of Written, the files whose handles are open
  std::string LogHeader;        // the log's first line, written with its first files
  bool LogStarted = false;
  bool LogFailed = false;
  int NotBackedUp = 0;      // files not read, directories not read, archive bits not cleared
  bool InputEnded = false;  // the input ended at a key prompt: stopped, but by no Ctrl+C
  // The long names of the source's directories met so far, by path ("UTIL\NEW").
  std::map<std::string, std::optional<std::string>> DirectoryLongNames;
  bool Stopped = false;
  bool Failed = false;
};

enum class Step {
  Go,
  Stopped,
  Failed,
};

// --- The command line ---------------------------------------------------

bool ParseNumber(std::string_view text, int& value) {
  if (text.empty() || text.size() > 4)
    return false;
  value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9')
      return false;
    value = value * 10 + (digit - '0');
  }
  return true;
}

// The size of /F:size in KB ("720", "720K", "1.44", "1.44M", "1440KB"), or 0.
int FormatSizeOf(std::string_view text) {
  struct Size {
    std::string_view Text;
    int Kb;
  };
  constexpr Size megabytes[] = {{"1.2", 1200}, {"1.44", 1440}, {"2.88", 2880}};
  for (const Size& size : megabytes) {
    for (const std::string_view suffix : {"", "M", "MB"}) {
      if (text == std::string(size.Text) + std::string(suffix))
        return size.Kb;
    }
  }
  std::string_view digits = text;
  if (digits.ends_with("KB"))
    digits.remove_suffix(2);
  else if (digits.ends_with("K"))
    digits.remove_suffix(1);
  int kb = 0;
  if (!ParseNumber(digits, kb))
    return 0;
  for (const int known : {160, 180, 320, 360, 720, 1200, 1440, 2880}) {
    if (kb == known)
      return kb;
  }
  return 0;
}

// The options of words, or the message that refuses them.
std::string ParseBackupWords(const CommandWords& words, BackupOptions& options) {
  const std::string unknown = UnknownSwitch(words, {"/S", "/M", "/A", "/F", "/D", "/T", "/L"});
  if (!unknown.empty())
    return "Invalid switch - " + unknown;
  if (words.Arguments.empty())
    return "No source drive specified";
  if (words.Arguments.size() < 2)
    return "No target drive specified";
  if (words.Arguments.size() > 2)
    return std::string(TooManyParametersMessage);

  switch (ResolveBackupSource(words.Arguments[0], options.Source)) {
    case SourceProblem::InvalidDrive:
      return std::string(InvalidDriveMessage);
    case SourceProblem::InvalidPath:
      return "Invalid path";
    case SourceProblem::None:
      break;
  }
  const std::string& target = words.Arguments[1];
  if (target.size() != 2 || target[1] != ':')
    return "Invalid parameter - " + target;
  options.Target = UpperAscii(target[0]);
  if (options.Target < 'A' || options.Target > 'Z' || !DriveIsMapped(options.Target))
    return std::string(InvalidDriveMessage);
  if (options.Target == options.Source.Letter)
    return "Source and target drives are the same";

  options.Filter.Subdirectories = HasSwitch(words, "/S");
  options.Filter.ArchiveOnly = HasSwitch(words, "/M");
  options.AddOn = HasSwitch(words, "/A");
  if (const auto size = SwitchValue(words, "/F"); size && !size->empty()) {
    options.FormatKb = FormatSizeOf(*size);
    if (options.FormatKb == 0)
      return "Invalid parameter - /F:" + *size;
  }
  const auto dateText = SwitchValue(words, "/D");
  const auto timeText = SwitchValue(words, "/T");
  if (dateText || timeText) {
    // A time alone counts from that time of today.
    DosStamp since{CurrentDosStamp().Date, 0};
    if (dateText) {
      const std::optional<std::uint16_t> date = DosDateOfText(*dateText);
      if (!date)
        return "Invalid date";
      since.Date = *date;
    }
    if (timeText) {
      const std::optional<std::uint16_t> time = DosTimeOfText(*timeText);
      if (!time)
        return "Invalid time";
      since.Time = *time;
    }
    options.Filter.ChangedSince = since;
  }
  if (const auto log = SwitchValue(words, "/L")) {
    const std::string logText =
        log->empty() ? DriveName(options.Source.Letter) + "\\BACKUP.LOG" : *log;
    if (logText.size() >= 2 && logText[1] == ':' && UpperAscii(logText[0]) == options.Target)
      return "The log file cannot be on the target drive";
    BackupSource place;
    if (ResolveBackupSource(logText, place) != SourceProblem::None ||
        place.Pattern.find_first_of("*?") != std::string::npos || !IsValidDosName(place.Pattern)) {
      return "Invalid log file - " + logText;
    }
    if (place.Letter == options.Target)
      return "The log file cannot be on the target drive";
    SourceFile logFile;
    logFile.Directory = place.Directory;
    logFile.Name = place.Pattern;
    options.LogPath = SourcePathOf(place.Letter, logFile);
    options.Filter.Excluded = options.LogPath;
  }
  return "";
}

// --- Prompts --------------------------------------------------------------

// The key prompt: true for a key, false for Ctrl+C, a stop or the end of
// input (which the end of the run tells apart from a Ctrl+C).
bool KeyWhenReady(BackupRun& run) {
  WriteConsoleText(KeyPrompt);
  const std::string key = WaitConsoleKey();
  WriteConsoleLine();
  if (key.empty() && !ConsoleStopArrived() && !ConsoleBreakArrived())
    run.InputEnded = true;
  return !key.empty() && key != "\x03" && !ConsoleBreakArrived();
}

// The prompt for a new diskette of the set. A diskette drive's diskette has
// its root erased; a box's is a blank image, with nothing to erase, taken
// without a key unless prompts on boxes were chosen. A fixed disk has its
// \BACKUP erased, and nothing to insert: it asks for the key that lets the
// erasing go on.
bool NewDiskettePrompt(BackupRun& run, int sequence) {
  const std::string drive = DriveName(run.Options.Target);
  WriteConsoleLine();
  if (run.Target.FixedDisk) {
    // "B:\BACKUP": the folder without its last backslash.
    const std::string& folder = run.Target.Folder;
    WriteConsoleLine("WARNING! Files in the target drive");
    WriteConsoleLine(folder.substr(0, folder.size() - 1) + " directory will be erased");
    return KeyWhenReady(run);
  }
  WriteConsoleLine("Insert backup diskette " + TwoDigits(sequence) + " in drive " + drive +
                   DisketteImageNote(run.Target, NextNewDiskette(run.Target)));
  if (!run.Target.Box) {
    WriteConsoleLine();
    WriteConsoleLine("WARNING! Files in the target drive");
    WriteConsoleLine(drive + "\\ root directory will be erased");
  }
  if (!DiskettePromptWaits(run.Target.Box))
    return !ConsoleBreakArrived();
  return KeyWhenReady(run);
}

bool LastDiskettePrompt(BackupRun& run, int image) {
  WriteConsoleLine();
  WriteConsoleLine("Insert last backup diskette in drive " + DriveName(run.Options.Target) +
                   DisketteImageNote(run.Target, image));
  if (!DiskettePromptWaits(run.Target.Box))
    return !ConsoleBreakArrived();
  return KeyWhenReady(run);
}

void ShowDisketteBanner(const BackupRun& run) {
  WriteConsoleLine();
  WriteConsoleLine("*** Backing up files to drive " + DriveName(run.Options.Target) + " ***");
  WriteConsoleLine("Diskette Number: " + TwoDigits(run.Diskette.Sequence));
  WriteConsoleLine();
}

// --- Diskettes ------------------------------------------------------------

// A master backup's diskette: every file of its root erased (the read-only
// ones too), then labelled; an unformatted one formatted with the label. A
// fixed disk: its \BACKUP made when missing and every file in it erased;
// nothing else of the drive is touched, its label neither.
void PrepareNewDiskette(const BackupRun& run, int sequence) {
  const char letter = run.Options.Target;
  const std::string label = BackupLabelText(sequence);
  if (FormatWhenUnformatted(run.Target, run.Options.FormatKb, label))
    return;
  MakeSetFolder(run.Target);
  const std::string& folder = run.Target.Folder;
  std::vector<std::string> names;
  for (std::string name = FindFirstEntry(folder + "*.*", HiddenAttribute | SystemAttribute);
       !name.empty(); name = FindNextEntry()) {
    names.push_back(name);
  }
  for (const std::string& name : names) {
    const std::string path = folder + name;
    const std::uint8_t attributes = GetAttributes(path);
    if ((attributes & ReadOnlyAttribute) != 0)
      SetAttributes(path, attributes & static_cast<std::uint8_t>(~ReadOnlyAttribute));
    DeleteFile(path);
  }
  if (!run.Target.FixedDisk)
    SetVolumeLabel(letter, label);
}

// A new set on the diskette in the drive, sequence number 1 or the next.
void StartOnNewDiskette(BackupRun& run, int sequence) {
  TakeNewDiskette(run.Target);
  try {
    PrepareNewDiskette(run, sequence);
  } catch (const DosError&) {
    // A box's new image that could not be formatted holds nothing: it goes.
    GiveBackNewDiskette(run.Target);
    throw;
  }
  run.Diskette = StartSetDiskette(run.Target.Folder, sequence);
  run.DisketteOpen = true;
}

Step StartNewSet(BackupRun& run) {
  if (!NewDisketteAvailable(run.Target)) {
    WriteConsoleLine("No new diskette can be taken in drive " + DriveName(run.Options.Target));
    return Step::Failed;
  }
  if (!NewDiskettePrompt(run, 1))
    return Step::Stopped;
  StartOnNewDiskette(run, 1);
  // A box keeps how its set was started (a master, or an add-on that found
  // no set to add to), for --list-sets.
  if (run.Target.Box)
    WriteSetHistory(run.Options.Target, run.Target.Image, SetHistory{true, run.Options.AddOn, 0});
  ShowDisketteBanner(run);
  return Step::Go;
}

void SayNewSet(const BackupRun& run) {
  WriteConsoleLine();
  WriteConsoleLine("No backup set to add to in drive " + DriveName(run.Options.Target));
  WriteConsoleLine("A new backup set is started");
}

// /A: the set's last diskette taken up; a box with none, or a one-image
// drive with no set, starts a new set and says so.
Step StartAddOn(BackupRun& run) {
  const char letter = run.Options.Target;
  BackupDisketteContents contents;
  if (run.Target.Box) {
    const int image = FindLastSetDiskette(run.Target, contents);
    if (image == 0) {
      SayNewSet(run);
      return StartNewSet(run);
    }
    if (!LastDiskettePrompt(run, image))
      return Step::Stopped;
  } else {
    // A fixed disk has nothing to insert.
    if (!run.Target.FixedDisk && !LastDiskettePrompt(run, 0))
      return Step::Stopped;
    contents = ReadDisketteContents(run.Target);
    switch (contents.Holding) {
      case DisketteHolding::OlderFormSet:
        WriteConsoleLine("The diskette holds a backup set of an older DOS: /A cannot add to it");
        return Step::Failed;
      case DisketteHolding::SetDiskette:
        if (!contents.LastDiskette) {
          WriteConsoleLine("Last backup diskette not inserted");
          return Step::Failed;
        }
        break;
      case DisketteHolding::Unformatted:
      case DisketteHolding::NoSet:
        // Nothing is erased: the set is started beside what the diskette holds.
        SayNewSet(run);
        TakeNewDiskette(run.Target);
        if (run.Target.FixedDisk)
          MakeSetFolder(run.Target);
        else if (!FormatWhenUnformatted(run.Target, run.Options.FormatKb, BackupLabelText(1)))
          SetVolumeLabel(letter, BackupLabelText(1));
        run.Diskette = StartSetDiskette(run.Target.Folder, 1);
        run.DisketteOpen = true;
        ShowDisketteBanner(run);
        return Step::Go;
    }
    run.Target.ImageUsed = true;
  }
  const int lastImage = run.Target.Image;
  run.Diskette =
      ResumeSetDiskette(run.Target.Folder, contents.Sequence, std::move(contents.Control));
  if (run.Target.Box) {
    // One more add-on in a set of the box whose history is kept (none is
    // made up for a set that keeps none). Its diskettes 1, 2, ... are
    // images in a row, up to the one in the drive.
    const int firstImage = lastImage - run.Diskette.Sequence + 1;
    SetHistory history = ReadSetHistory(letter, firstImage);
    if (history.Known) {
      ++history.AddOns;
      WriteSetHistory(letter, firstImage, history);
    }
  }
  run.DisketteOpen = true;
  if (!run.Diskette.LongNamesKept) {
    WriteConsoleLine("The long names on backup diskette " + TwoDigits(contents.Sequence) +
                     " cannot be read: they are left as they are, and the files added there " +
                     "keep their DOS names only");
  }
  ShowDisketteBanner(run);
  return Step::Go;
}

// --- Commits, the log and the archive bits --------------------------------

std::string LogHeaderNow() {
  const TimeOfDay time = ReadTimeOfDay();
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.Hours, time.Minutes, time.Seconds);
  return ReadDosDateText() + "  " + text;
}

// Appends the lines of the files just committed to the log: opened, written
// and closed each time, so that the log names what the diskettes hold.
void AppendToLog(BackupRun& run) {
  if (run.Options.LogPath.empty() || run.LogFailed || run.Written.empty())
    return;
  std::string lines;
  if (!run.LogStarted)
    lines += run.LogHeader + "\r\n";
  for (const WrittenFile& written : run.Written)
    lines += ThreeDigits(written.FirstDiskette) + "  " + ShownPathOf(written.File) + "\r\n";
  try {
    int handle = -1;
    try {
      handle = OpenFile(run.Options.LogPath, FileAccess::Write);
      SeekFile(handle, 0, SeekOrigin::End);
    } catch (const DosError& error) {
      if (error.Number != FileNotFoundError)
        throw;
      handle = CreateNewFile(run.Options.LogPath);
    }
    try {
      WriteFile(handle, reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size());
    } catch (const DosError&) {
      CloseFile(handle);
      throw;
    }
    CloseFile(handle);
    run.LogStarted = true;
  } catch (const DosError& error) {
    WriteConsoleLine("Error writing the backup log file " + run.Options.LogPath + ": " +
                     DosMessageOf(error));
    run.LogFailed = true;
  }
}

void SayChanged(BackupRun& run, const SourceFile& file) {
  WriteConsoleLine("Not able to back up " + ShownPathOf(file) + ": file changed during backup");
  ++run.NotBackedUp;
}

// A source file only read: closing it writes nothing.
void CloseSource(int handle) {
  try {
    CloseFile(handle);
  } catch (const DosError&) {
  }
}

void CloseWrittenFiles(BackupRun& run) {
  for (const WrittenFile& written : run.Written) {
    if (written.Handle >= 0)
      CloseSource(written.Handle);
  }
  run.Written.clear();
  run.WrittenBytes = 0;
  run.OpenWritten = 0;
}

// Whether the file changed since it was read: through its handle while it
// is open; else as it was when its handle was closed, and its entry now
// against the one listed.
bool WrittenFileChanged(const BackupRun& run, const WrittenFile& written) {
  bool changed = true;
  try {
    if (written.Handle >= 0)
      return FileChangedOnDisk(written.Handle);
    if (written.Changed)
      return true;
    const SourceFile& file = written.File;
    const EntryDetails now = GetEntryDetails(SourcePathOf(run.Options.Source.Letter, file));
    changed = now.Size != file.Size || now.Stamp.Date != file.Stamp.Date ||
              now.Stamp.Time != file.Stamp.Time || now.Attributes != file.Attributes;
  } catch (const DosError&) {
  }
  return changed;
}

// Looks at the files written since the last commit whose handles are open,
// whether they changed, and closes their handles: so that no more than
// CheckFiles handles are open however many files a commit takes.
void CheckWrittenFiles(BackupRun& run) {
  for (WrittenFile& written : run.Written) {
    if (written.Handle < 0)
      continue;
    written.Changed = WrittenFileChanged(run, written);
    CloseSource(written.Handle);
    written.Handle = -1;
  }
  run.OpenWritten = 0;
}

// Everything written is put on the diskette and flushed; then the files
// whose last part it held are logged and lose their archive bit, unless
// they changed since they were read: those keep it, for the next backup to
// take them as they are now (the set holds them as they were read, whole).
void Commit(BackupRun& run) {
  // The files listed are seen while the commit waits for the disk.
  ShowConsoleOutput();
  try {
    CommitSetDiskette(run.Diskette);
    CommitDriveWrites(run.Options.Target);
  } catch (const DosError&) {
    CloseWrittenFiles(run);
    throw;
  }
  AppendToLog(run);
  const char letter = run.Options.Source.Letter;
  for (const WrittenFile& written : run.Written) {
    const SourceFile& file = written.File;
    if (WrittenFileChanged(run, written)) {
      SayChanged(run, file);
      continue;
    }
    if ((file.Attributes & ArchiveAttribute) == 0)
      continue;
    try {
      SetAttributes(SourcePathOf(letter, file),
                    file.Attributes & static_cast<std::uint8_t>(~ArchiveAttribute));
    } catch (const DosError& error) {
      WriteConsoleLine("Archive bit of " + ShownPathOf(file) +
                       " not cleared: " + DosMessageOf(error));
      ++run.NotBackedUp;
    }
  }
  const std::size_t cleared = run.Written.size();
  CloseWrittenFiles(run);
  try {
    CommitDriveWrites(letter);
  } catch (const DosError& error) {
    WriteConsoleLine("Archive bits of the last " + std::to_string(cleared) +
                     " files may not be cleared: " + DosMessageOf(error));
    ++run.NotBackedUp;
  }
}

// The diskette in the drive is closed as the set's last; then the mark is
// taken off the one before when there is one, so that the set always ends
// on a diskette marked last.
void MoveToNextDiskette(BackupRun& run) {
  const int previousImage = run.Target.Image;
  const int previousSequence = run.Diskette.Sequence;
  CloseSetDiskette(run.Diskette, true);
  run.DisketteOpen = false;
  StartOnNewDiskette(run, previousSequence + 1);
  if (run.Target.Box) {
    const int image = run.Target.Image;
    try {
      PutDisketteBack(run.Target, previousImage);
      TakeOffLastMark(run.Target.Folder, previousSequence);
    } catch (const DosError&) {
      // The new diskette goes back in the drive, to be closed as the last.
      PutDisketteBack(run.Target, image);
      throw;
    }
    PutDisketteBack(run.Target, image);
  }
  ShowDisketteBanner(run);
}

void SayNoNextDiskette(const BackupRun& run) {
  const std::string drive = DriveName(run.Options.Target);
  const std::string next = TwoDigits(run.Diskette.Sequence + 1);
  WriteConsoleLine();
  if (run.Target.FixedDisk) {
    const std::string& folder = run.Target.Folder;
    WriteConsoleLine("Drive " + drive + " is full: the backup set in " +
                     folder.substr(0, folder.size() - 1) + " cannot go on");
    return;
  }
  if (run.Diskette.Sequence >= MaxBackupSequence) {
    WriteConsoleLine("A backup set holds at most 255 diskettes");
  } else if (run.Target.Box) {
    WriteConsoleLine("The diskette box of drive " + drive + " is full: no diskette " + next);
  } else {
    WriteConsoleLine("Drive " + drive + " is a single diskette image: no diskette " + next +
                     " can follow it");
    WriteConsoleLine("Use --diskettes " + std::string(1, run.Options.Target) +
                     "=FOLDER for a set of several diskettes");
  }
  WriteConsoleLine("The backup set ends on diskette " + TwoDigits(run.Diskette.Sequence));
}

// --- Copying --------------------------------------------------------------

enum class CopyOutcome {
  Copied,
  SourceFailed,
  Stopped,
};

// Copies length bytes of source onto the diskette, watching for Ctrl+C.
CopyOutcome CopyPart(BackupRun& run, int source, std::uint32_t length, DosError& readError) {
  std::vector<std::uint8_t> buffer(CopyChunkBytes);
  while (length > 0) {
    if (ConsoleBreakArrived())
      return CopyOutcome::Stopped;
    KeepConsoleShown();
    const std::size_t wanted = std::min<std::size_t>(length, buffer.size());
    std::size_t got = 0;
    try {
      got = ReadFile(source, buffer.data(), wanted);
    } catch (const DosError& error) {
      readError = error;
      return CopyOutcome::SourceFailed;
    }
    if (got == 0) {
      // Only what the disk holds is read: a file cut short meanwhile ends early.
      readError = DosError{InputPastEndError, "", "the file is shorter than its size"};
      return CopyOutcome::SourceFailed;
    }
    WritePartData(run.Diskette, buffer.data(), got);
    length -= static_cast<std::uint32_t>(got);
  }
  return CopyOutcome::Copied;
}

// The long name of the entry at a DOS path of the source, or nothing (also
// when it cannot be read: the set then holds its 8.3 name alone).
std::optional<std::string> SourceLongName(const std::string& path) {
  try {
    return GetLongName(path);
  } catch (const DosError&) {
    return std::nullopt;
  }
}

// The long names of a file and of each directory on its way, by the paths
// LONGNAME.nnn keeps them under.
BackupLongNames LongNamesOf(BackupRun& run, const SourceFile& file) {
  BackupLongNames names;
  const char letter = run.Options.Source.Letter;
  for (std::size_t end = 0; end < file.Directory.size(); ++end) {
    end = std::min(file.Directory.find('\\', end), file.Directory.size());
    const std::string directory = file.Directory.substr(0, end);
    auto known = run.DirectoryLongNames.find(directory);
    if (known == run.DirectoryLongNames.end()) {
      known = run.DirectoryLongNames
                  .emplace(directory, SourceLongName(DirectoryPathOf(letter, directory)))
                  .first;
    }
    if (known->second)
      names.emplace(ToUpper(directory), *known->second);
  }
  if (const std::optional<std::string> name = SourceLongName(SourcePathOf(letter, file)))
    names.emplace(ToUpper(LongNamePathOf(file.Directory, file.Name)), *name);
  return names;
}

void SayNotBackedUp(BackupRun& run, const DosError& error) {
  WriteConsoleLine("Not able to back up file: " + DosMessageOf(error));
  ++run.NotBackedUp;
}

BackupFileRecord RecordOf(const SourceFile& file, std::uint32_t size, std::uint16_t part,
                          bool lastPart) {
  BackupFileRecord record;
  record.Name = file.Name;
  record.Flags = lastPart ? LastPartFlag | SuccessFlag : SuccessFlag;
  record.FileSize = size;
  record.Part = part;
  record.Attributes = file.Attributes;
  record.Stamp = file.Stamp;
  return record;
}

// True, having said so, when the source file is no longer as it was
// listed: what was read of it may be of two versions, or cut short.
bool SourceChanged(BackupRun& run, const SourceFile& file, int source) {
  bool changed = true;
  try {
    changed = FileChangedOnDisk(source);
  } catch (const DosError&) {
  }
  if (changed)
    SayChanged(run, file);
  return changed;
}

// Copies one file in as many parts as the diskettes need. Each part is
// recorded only when the file is still as it was listed once its bytes are
// read; a file that changed gets no more records, so that the parts it has
// on diskettes closed before, if any, end without a last one. whole: its
// last part was recorded.
Step CopyFile(BackupRun& run, const SourceFile& file, int source, bool& whole) {
  const std::uint32_t size = FileSize(source);
  std::uint32_t done = 0;
  std::uint16_t part = 1;
  DosError readError;
  // Recorded with the first part, on its diskette.
  const BackupLongNames longNames = LongNamesOf(run, file);
  const BackupLongNames none;
  for (;;) {
    const std::uint32_t remaining = size - done;
    const BackupLongNames& names = part == 1 ? longNames : none;
    std::optional<std::uint32_t> room = PartRoom(run.Diskette, file.Directory, names);
    if (!room || *room < remaining) {
      // A commit lets the old CONTROL.nnn's clusters go.
      Commit(run);
      room = PartRoom(run.Diskette, file.Directory, names);
    }
    const bool fits = room && *room >= remaining;
    const std::uint32_t partLength = fits ? remaining : room.value_or(0);
    if (!fits) {
      // The diskette is full: the next one is asked for before its part is
      // written, so that a Ctrl+C at the prompt leaves no file cut short.
      if (!NewDisketteAvailable(run.Target) || run.Diskette.Sequence >= MaxBackupSequence) {
        SayNoNextDiskette(run);
        return Step::Failed;
      }
      if (!NewDiskettePrompt(run, run.Diskette.Sequence + 1))
        return Step::Stopped;
    }
    if (fits || (room && partLength > 0)) {
      switch (CopyPart(run, source, partLength, readError)) {
        case CopyOutcome::Stopped:
          DropUnrecordedData(run.Diskette);
          return Step::Stopped;
        case CopyOutcome::SourceFailed:
          DropUnrecordedData(run.Diskette);
          if (!SourceChanged(run, file, source))
            SayNotBackedUp(run, readError);
          return Step::Go;
        case CopyOutcome::Copied:
          break;
      }
      if (SourceChanged(run, file, source)) {
        DropUnrecordedData(run.Diskette);
        return Step::Go;
      }
      RecordPart(run.Diskette, file.Directory, RecordOf(file, size, part, fits));
      if (part == 1)
        RecordLongNames(run.Diskette, longNames);
      done += partLength;
      ++part;
    }
    if (fits)
      break;
    MoveToNextDiskette(run);
  }
  whole = true;
  return Step::Go;
}

Step BackUpFile(BackupRun& run, const SourceFile& file) {
  if (ConsoleBreakArrived())
    return Step::Stopped;
  WriteConsoleLine(ShownPathOf(file));
  int source = -1;
  try {
    source = OpenFile(SourcePathOf(run.Options.Source.Letter, file), FileAccess::Read);
  } catch (const DosError& error) {
    SayNotBackedUp(run, error);
    return Step::Go;
  }
  if (SourceChanged(run, file, source)) {
    CloseSource(source);
    return Step::Go;
  }
  const int firstDiskette = run.Diskette.Sequence;
  bool whole = false;
  Step step = Step::Go;
  try {
    step = CopyFile(run, file, source, whole);
  } catch (const DosError&) {
    CloseSource(source);
    throw;
  }
  if (step != Step::Go || !whole) {
    CloseSource(source);
    return step;
  }
  run.Written.push_back(WrittenFile{file, firstDiskette, source, false});
  run.WrittenBytes += file.Size;
  ++run.OpenWritten;
  if (run.Written.size() >= CommitFiles || run.WrittenBytes >= CommitBytes)
    Commit(run);
  else if (run.OpenWritten >= CheckFiles)
    CheckWrittenFiles(run);
  return Step::Go;
}

// The end, whatever ended it: what is written committed, the diskette in
// the drive closed as the set's last.
void CloseSet(BackupRun& run) {
  if (!run.DisketteOpen)
    return;
  DropUnrecordedData(run.Diskette);
  Commit(run);
  CloseSetDiskette(run.Diskette, true);
  run.DisketteOpen = false;
}

int ExitCodeOf(const BackupRun& run) {
  if (run.Failed)
    return BackupErrorExit;
  if (run.Stopped)
    return BackupStoppedExit;
  if (run.LogFailed)
    return BackupErrorExit;
  return run.NotBackedUp > 0 ? BackupNotAllDoneExit : BackupDoneExit;
}

// Ends the group commits of the target and of the source, the target's
// first: what is left of them put on the disk.
void EndWriteGroups(const BackupRun& run) {
  try {
    EndDriveWriteGroup(run.Options.Target);
  } catch (const DosError&) {
    // The archive bits cleared so far are of files committed before.
    EndDriveWriteGroup(run.Options.Source.Letter);
    throw;
  }
  EndDriveWriteGroup(run.Options.Source.Letter);
}

int WriteBackupSet(BackupRun& run, const std::vector<SourceFile>& files) {
  try {
    BeginDriveWriteGroup(run.Options.Target);
    BeginDriveWriteGroup(run.Options.Source.Letter);
    Step step = run.Options.AddOn ? StartAddOn(run) : StartNewSet(run);
    for (std::size_t i = 0; i < files.size() && step == Step::Go; ++i)
      step = BackUpFile(run, files[i]);
    if (step == Step::Go && ConsoleBreakArrived())
      step = Step::Stopped;
    run.Stopped = step == Step::Stopped;
    run.Failed = step == Step::Failed;
    if (run.Stopped && run.InputEnded)
      WriteConsoleLine("The input ended at the prompt: BACKUP stopped");
    else if (run.Stopped)
      WriteConsoleBreak();
    CloseSet(run);
    EndWriteGroups(run);
  } catch (const DosError& error) {
    WriteConsoleLine(DosMessageWithReason(error));
    run.Failed = true;
    // What was committed stays; the diskette is closed as far as it can be.
    try {
      CloseSet(run);
    } catch (const DosError&) {
    }
    try {
      EndWriteGroups(run);
    } catch (const DosError&) {
    }
  }
  // Files not committed keep their archive bits.
  CloseWrittenFiles(run);
  return ExitCodeOf(run);
}

}  // namespace

int RunBackup(const CommandWords& words) {
  BackupRun run;
  run.LogHeader = LogHeaderNow();
  SourceFiles found;
  try {
    const std::string problem = ParseBackupWords(words, run.Options);
    if (!problem.empty()) {
      WriteConsoleLine(problem);
      return BackupErrorExit;
    }
    found = FindSourceFiles(run.Options.Source, run.Options.Filter);
    run.Target = BackupTargetOf(run.Options.Target);
  } catch (const DosError& error) {
    WriteConsoleLine(DosMessageWithReason(error));
    return BackupErrorExit;
  }
  for (const UnreadDirectory& unread : found.Unread) {
    WriteConsoleLine("Cannot read directory \\" + unread.Directory + ": " + unread.Message);
    ++run.NotBackedUp;
  }
  if (found.Files.empty()) {
    WriteConsoleLine();
    WriteConsoleLine(NoFilesMessage);
    return run.NotBackedUp > 0 ? BackupNotAllDoneExit : BackupNoFilesExit;
  }
  return WriteBackupSet(run, found.Files);
}

}  // namespace stashfix::dos
