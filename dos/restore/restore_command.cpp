// RESTORE. The set's diskettes are asked for by their numbers; each one is
// read and checked whole (its number, that it belongs to the set, that its
// records are sound) before a file is written from it. A file split across
// diskettes is written through one handle from its first part to its last,
// so that it only takes the place of what the target held when its last
// part is in; given up, it leaves the target as it was. Each file is
// written, dated and given its attributes in one DOS operation: its entry,
// made or replaced, reaches its data only when it is closed. The target's
// writes are one group commit, committed every few thousand files or
// megabytes, before each wait for a key and at the end: a stop at any
// moment loses at most the files since the last commit, each whole, and a
// restored file is the old one or the new one, never a mix.
//
// A set whose diskettes hold LONGNAME.nnn brings back the long names: each
// directory and file it names is found on the target by that long name
// (never by its 8.3 name, which another file may hold there now) and made
// under it when missing; a target that cannot hold the name gets the 8.3
// name alone. A set without the file is restored by its 8.3 names.
#include "dos/restore/restore_command.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/restore/restore_options.h"
#include "dos/sets/backup_diskette_reader.h"
#include "dos/sets/backup_diskettes.h"
#include "dos/sets/backup_exit_codes.h"
#include "dos/sets/backup_long_names.h"
#include "dos/sets/backup_set.h"
#include "dos/sets/backup_sets_in_box.h"
#include "dos/shell/command_text.h"
#include "platform/core/ascii_text.h"
#include "platform/core/dos_error.h"
#include "platform/core/dos_names.h"
#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "platform/pc/console.h"

namespace stashfix::dos {

namespace {

constexpr std::size_t CopyBytes = 64 * 1024;
// The data file of a diskette is read this much at a time.
constexpr std::size_t ReadAheadBytes = 256 * 1024;
// The target's writes are committed after this many files, or this many
// bytes of them, whichever comes first.
constexpr int CommitFiles = 2048;
constexpr std::uint64_t CommitBytes = 4 * 1024 * 1024;

constexpr std::string_view NoBackupFilesMessage = "Source does not contain backup files";
constexpr std::string_view NoFilesFoundMessage = "Warning! No files were found to restore";
constexpr std::string_view KeyPrompt = "Strike any key when ready ";

// Ends the command at once: Ctrl+C (or a stop), or an error after which
// nothing more can be restored.
struct RestoreEnd {
  int ExitCode = BackupErrorExit;
};

// Thrown by reads of the backup diskettes, so that their errors are not
// taken for the target's.
struct SourceFailure {
  DosError Error;
};

// What is done with a file whose first part was met.
enum class FileFate {
  Skipped,  // not asked for, refused, or given up: its later parts are passed over
  Listed,   // /D: shown, not written
  Writing,  // being written through Handle
};

// The file whose parts are being met: the one part met last, and what is
// done with it. It stays while its last part is still to come.
struct FileInRestore {
  BackedUpPart Part;
  FileFate Fate = FileFate::Skipped;
  std::string TargetPath;  // "C:\UTIL\A.TXT"
  int Handle = 0;
  std::uint32_t Written = 0;
  // The attribute byte of a read-only file being replaced, whose read-only
  // bit was taken off to replace it: put back when the file is given up.
  std::optional<std::uint8_t> OldAttributes;
};

// Where each file's newest backup in a box is: the image and the place of
// its first part among the parts of that diskette. Images are taken from a
// box in the order they are written, so the greatest is the newest.
using NewestBackups = std::map<std::string, std::pair<int, std::size_t>>;

struct RestoreRun {
  RestoreRequest Request;
  // With every set of a box: only each file's newest backup is restored.
  std::optional<NewestBackups> Newest;
  int Image = 0;  // the image read now, and the place of the part taken
  std::size_t PartIndex = 0;
  bool Box = false;
  bool FixedDisk = false;  // the source is no diskette: its set is in \BACKUP
  int NextImage = 0;       // in a box, the image that stands for the next diskette
  int Expected = 1;        // the number of the diskette asked for
  bool FirstDiskette = true;
  // True when the diskette before was read whole, so that a file going on
  // from it is known (and a diskette starting in the middle of another
  // file is of another set).
  bool ContinuityKnown = true;
  std::optional<FileInRestore> File;
  bool SetShown = false;               // a diskette was read, its date shown
  BackupForm Form = BackupForm::None;  // of the first diskette read
  int Year = 0;                        // the day of its backup
  int Month = 0;
  int Day = 0;
  int FilesFound = 0;
  bool BackupNotAllDoneExit = false;
  bool Failed = false;
  std::string DataPath;  // the source file open for reading, and its handle
  int DataHandle = 0;
  std::vector<std::uint8_t> Ahead;  // bytes of the data file read ahead, from AheadStart
  std::uint64_t AheadStart = 0;
  // Files closed on the target since its writes were last committed, and their bytes.
  int UncommittedFiles = 0;
  std::uint64_t UncommittedBytes = 0;
  bool CommitFailed = false;  // the target's writes could not be committed
  // The long names of the diskette being read, and the target's directory
  // of each of the set's directories ("UTIL\NEW" to "D:\UTIL\NEWSTU~2")
  // found or made so far.
  BackupLongNames LongNames;
  std::map<std::string, std::string> TargetDirectories;
};

std::string DisketteText(int number) {
  return "backup diskette " + TwoDigits(number);
}

std::string ImageText(const RestoreRun& run, int image) {
  return run.Box ? " (" + DisketteImageName(run.Request.Source, image) + ")" : "";
}

bool IsBreak(const std::string& key) {
  return key.empty() || key == "\x03" || ConsoleBreakArrived();
}

[[noreturn]] void EndByBreak() {
  WriteConsoleLine("^C");
  throw RestoreEnd{BackupStoppedExit};
}

// True when a key prompt got no key because the input ended (not Ctrl+C
// and not a stop): the command stops all the same, and says so.
bool InputEnded(const std::string& key) {
  return key.empty() && !ConsoleBreakArrived() && !ConsoleStopArrived();
}

[[noreturn]] void EndAtEndOfInput() {
  WriteConsoleLine("The input ended at the prompt: RESTORE stopped");
  throw RestoreEnd{BackupStoppedExit};
}

void CheckBreak() {
  if (ConsoleBreakArrived())
    EndByBreak();
}

// "Strike any key when ready": one key, Ctrl+C (or the end of input, or a
// stop) ending the command.
void WaitForKey() {
  WriteConsoleText(KeyPrompt);
  const std::string key = WaitConsoleKey();
  if (InputEnded(key)) {
    WriteConsoleLine();
    EndAtEndOfInput();
  }
  if (IsBreak(key))
    EndByBreak();
  WriteConsoleLine();
}

// "Replace the file (Y/N)?": true for Y, false for N; other keys wait on.
// The end of input is N when endOfInputIsNo, else it ends the command as
// Ctrl+C does.
bool AnswerIsYes(bool endOfInputIsNo = false) {
  WriteConsoleText("Replace the file (Y/N)?");
  for (;;) {
    const std::string key = WaitConsoleKey();
    if (endOfInputIsNo && key.empty() && !ConsoleBreakArrived()) {
      WriteConsoleLine("N");
      return false;
    }
    if (IsBreak(key)) {
      WriteConsoleLine();
      if (InputEnded(key))
        EndAtEndOfInput();
      EndByBreak();
    }
    const char answer = UpperAscii(key[0]);
    if (answer == 'Y' || answer == 'N') {
      WriteConsoleLine(std::string(1, answer));
      return answer == 'Y';
    }
  }
}

void CloseDataFile(RestoreRun& run) {
  if (run.DataHandle == 0)
    return;
  const int handle = run.DataHandle;
  run.DataHandle = 0;
  run.DataPath.clear();
  run.Ahead.clear();
  try {
    CloseFile(handle);
  } catch (const DosError&) {
    // Only read: nothing of it was to be written.
  }
}

// Reads up to length bytes of the open data file at position into out; as
// many as there are.
std::size_t ReadDataFile(RestoreRun& run, std::uint64_t position, std::uint8_t* out,
                         std::size_t length) {
  SeekFile(run.DataHandle, static_cast<std::int64_t>(position), SeekOrigin::Start);
  std::size_t done = 0;
  while (done < length) {
    const std::size_t got = ReadFile(run.DataHandle, out + done, length - done);
    if (got == 0)
      break;
    done += got;
  }
  return done;
}

// Reads length bytes of part from at on into out, through the bytes read
// ahead of the data file (the parts of a diskette follow each other in it).
void ReadPartBytes(RestoreRun& run, const BackedUpPart& part, std::uint32_t at, std::uint8_t* out,
                   std::size_t length) {
  try {
    if (run.DataPath != part.DataPath) {
      CloseDataFile(run);
      run.DataHandle = OpenFile(part.DataPath, FileAccess::Read);
      run.DataPath = part.DataPath;
    }
    std::uint64_t position = std::uint64_t{part.Offset} + at;
    std::size_t done = 0;
    while (done < length) {
      const std::uint64_t aheadEnd = run.AheadStart + run.Ahead.size();
      if (position >= run.AheadStart && position < aheadEnd) {
        const auto piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - done, aheadEnd - position));
        std::memcpy(out + done, run.Ahead.data() + (position - run.AheadStart), piece);
        done += piece;
        position += piece;
        continue;
      }
      run.Ahead.resize(std::max(ReadAheadBytes, length - done));
      run.AheadStart = position;
      try {
        run.Ahead.resize(ReadDataFile(run, position, run.Ahead.data(), run.Ahead.size()));
      } catch (const DosError&) {
        // What cannot be read ahead may lie past this part: only its own
        // bytes are read again, which fail only when they are what is damaged.
        run.Ahead.resize(length - done);
        run.Ahead.resize(ReadDataFile(run, position, run.Ahead.data(), run.Ahead.size()));
      }
      if (run.Ahead.empty())
        RaiseDamagedBackupSet(part.DataPath, "the data end early");
    }
  } catch (const DosError& error) {
    run.Ahead.clear();
    throw SourceFailure{error};
  }
}

// An error's DOS message, with what the drive said of it when that says more.
std::string ErrorText(const DosError& error) {
  const std::string message = DosMessageOf(error);
  if (error.Message.empty() || error.Message == message || error.Kind == DosErrorKind::NumberText) {
    return message;
  }
  return message + " (" + error.Message + ")";
}

// A drive's failure as DOS says it: "Not ready reading drive A", or the
// error and the drive.
std::string DriveFailureText(const DosError& error, std::string_view doing, char letter) {
  if (error.Number == DiskNotReadyError)
    return "Not ready " + std::string(doing) + " drive " + std::string(1, letter);
  return ErrorText(error) + " " + std::string(doing) + " drive " + DriveName(letter);
}

void SayNotRestored(const BackedUpPart& part, const std::string& why) {
  WriteConsoleLine("*** Not able to restore file " + BackedUpPathOf(part) + ": " + why + " ***");
}

// Puts what was restored on the target's disk. When that fails, says how
// many of the files restored last may be missing and returns false.
bool CommitTarget(RestoreRun& run, bool ending) {
  const char target = run.Request.Target;
  // The files listed are seen while the commit waits for the disk.
  ShowConsoleOutput();
  try {
    if (ending)
      EndDriveWriteGroup(target);
    else
      CommitDriveWrites(target);
  } catch (const DosError& error) {
    if (!run.CommitFailed && run.UncommittedFiles > 0) {
      WriteConsoleLine(DriveFailureText(error, "writing", target));
      WriteConsoleLine("The last " + std::to_string(run.UncommittedFiles) +
                       (run.UncommittedFiles == 1 ? " file" : " files") +
                       " restored may not be on the target");
    }
    run.CommitFailed = true;
    return false;
  }
  run.UncommittedFiles = 0;
  run.UncommittedBytes = 0;
  return true;
}

// Commits the target's writes, before a wait or once enough is restored;
// a failure ends the command.
void CommitRestored(RestoreRun& run) {
  if (run.UncommittedFiles > 0 && !CommitTarget(run, false))
    throw RestoreEnd{BackupErrorExit};
}

// Stops writing the file in restore, leaving the target as it was; its
// later parts are passed over.
void AbandonWriting(RestoreRun& run) {
  if (!run.File)
    return;
  FileInRestore& file = *run.File;
  const bool writing = file.Fate == FileFate::Writing;
  file.Fate = FileFate::Skipped;
  const std::optional<std::uint8_t> oldAttributes = file.OldAttributes;
  file.OldAttributes.reset();
  if (writing)
    run.BackupNotAllDoneExit = true;
  try {
    if (writing)
      AbandonFile(file.Handle);
    if (oldAttributes)
      SetAttributes(file.TargetPath, *oldAttributes);
  } catch (const DosError& error) {
    WriteConsoleLine(ErrorText(error));
  }
}

// Gives the file in restore up: one being written leaves the target as it
// was, and why, when given, is said of it.
void GiveUpFile(RestoreRun& run, const std::string& why) {
  if (!run.File)
    return;
  const bool writing = run.File->Fate == FileFate::Writing;
  AbandonWriting(run);
  if (writing && !why.empty())
    SayNotRestored(run.File->Part, why);
  run.File.reset();
}

// A part that goes on where the file in restore stopped: the same file
// (directory, name, size, date and time) and the next part number.
bool ContinuesFile(const FileInRestore& file, const BackedUpPart& part) {
  const BackedUpPart& last = file.Part;
  return part.Directory == last.Directory && part.Name == last.Name && part.Part == last.Part + 1 &&
         part.SizeKnown == last.SizeKnown && (!part.SizeKnown || part.FileSize == last.FileSize) &&
         part.Stamp.Date == last.Stamp.Date && part.Stamp.Time == last.Stamp.Time;
}

// The target's entry of that path, or nothing when there is none.
std::optional<EntryDetails> ExistingEntry(const std::string& path) {
  return FindEntryDetails(path);
}

// The long name the diskette gives a path of the set ("UTIL\NEW\A.TXT"),
// or nullptr.
const std::string* LongNameOf(const RestoreRun& run, const std::string& path) {
  const auto found = run.LongNames.find(path);
  return found == run.LongNames.end() ? nullptr : &found->second;
}

// A directory path as the DOS services take it: "D:" is "D:\".
std::string DirectoryText(const std::string& directory) {
  return directory.size() == 2 ? directory + "\\" : directory;
}

// True for an error that says the target cannot hold a long name, or has
// no room for its pieces: the 8.3 name alone may still go there.
bool RefusesLongName(const DosError& error) {
  return error.Number == BadFileNameError || error.Number == TooManyFilesError;
}

// The directory of the target that a file of the set's directory path
// ("UTIL\NEW", "" for the root) goes into ("D:\UTIL\NEWSTU~2", "D:"): each
// directory on the way that has a long name in the set is the target's
// directory of that long name, any other the directory of its own 8.3 name.
// With make, the missing ones are made (under their long names; with the
// 8.3 name alone where the target cannot hold a long name); without, it is
// nothing when one is missing.
std::optional<std::string> TargetDirectory(RestoreRun& run, const std::string& path, bool make) {
  std::string directory = DriveName(run.Request.Target);
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos)
      end = path.size();
    const std::string setPath = path.substr(0, end);
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    if (const auto known = run.TargetDirectories.find(setPath);
        known != run.TargetDirectories.end()) {
      directory = known->second;
      continue;
    }
    std::string next = directory + "\\" + name;
    if (const std::string* longName = LongNameOf(run, setPath)) {
      const std::optional<std::string> found =
          FindLongNamedEntry(DirectoryText(directory), *longName);
      if (found) {
        next = directory + "\\" + *found;
      } else if (!make) {
        return std::nullopt;
      } else {
        try {
          next =
              directory + "\\" + MakeLongNamedDirectory(DirectoryText(directory), name, *longName);
          run.TargetDirectories[setPath] = next;
          directory = next;
          continue;
        } catch (const DosError& error) {
          if (!RefusesLongName(error))
            throw;
        }
      }
    }
    const std::optional<EntryDetails> entry = ExistingEntry(next);
    if (!entry && !make)
      return std::nullopt;
    if (!entry)
      MakeDirectory(next);
    else if ((entry->Attributes & DirectoryAttribute) == 0)
      throw DosError{PermissionDeniedError, next, "a file stands where its directory goes"};
    run.TargetDirectories[setPath] = next;
    directory = next;
  }
  return directory;
}

bool IsTargetFull(const DosError& error) {
  return error.Number == DiskFullError || error.Number == TooManyFilesError;
}

// A later part of a file whose start is on no diskette read: it cannot be
// restored, which is said when it is one the request names.
void PassOverLaterPart(RestoreRun& run, const BackedUpPart& part) {
  if (!RequestNamesFile(run.Request, part.Directory, part.Name) ||
      IsRootSystemFile(part.Directory, part.Name))
    return;
  run.BackupNotAllDoneExit = true;
  SayNotRestored(part, "its start is on a diskette not read");
}

// What an error of the target does while part is taken: a full target ends
// the command, as does a target that cannot be read or written at all; any
// other error loses that file only.
void TakeTargetError(RestoreRun& run, const BackedUpPart& part, const DosError& error) {
  AbandonWriting(run);
  if (IsTargetFull(error)) {
    WriteConsoleLine("Target is full");
    WriteConsoleLine("The last file was not restored");
    throw RestoreEnd{BackupErrorExit};
  }
  if (error.Number == DeviceIoError || error.Number == DiskNotReadyError) {
    WriteConsoleLine(DriveFailureText(error, "writing", run.Request.Target));
    throw RestoreEnd{BackupErrorExit};
  }
  run.BackupNotAllDoneExit = true;
  SayNotRestored(part, ErrorText(error));
}

// Writes the bytes of part into the file in restore.
void CopyPart(RestoreRun& run, const BackedUpPart& part) {
  std::vector<std::uint8_t> buffer(std::min<std::size_t>(CopyBytes, part.Length));
  for (std::uint32_t at = 0; at < part.Length;) {
    CheckBreak();
    KeepConsoleShown();
    const std::size_t piece = std::min<std::size_t>(buffer.size(), part.Length - at);
    ReadPartBytes(run, part, at, buffer.data(), piece);
    WriteFile(run.File->Handle, buffer.data(), piece);
    at += static_cast<std::uint32_t>(piece);
    run.File->Written += static_cast<std::uint32_t>(piece);
  }
}

// The file's last part is in: it takes its date, time and attributes
// (without the archive bit) and its place, in one close.
void FinishFile(RestoreRun& run) {
  FileInRestore& file = *run.File;
  if (file.Part.SizeKnown && file.Written != file.Part.FileSize) {
    GiveUpFile(run, "its parts do not add up to its size");
    return;
  }
  SetFileStamp(file.Handle, file.Part.Stamp);
  SetFileAttributes(file.Handle, file.Part.Attributes);
  // The handle is gone once CloseFile is called, whatever it does, and the
  // read-only file replaced is the new one's to be.
  file.Fate = FileFate::Skipped;
  file.OldAttributes.reset();
  CloseFile(file.Handle);
  ++run.UncommittedFiles;
  run.UncommittedBytes += file.Written;
}

// Makes the file in restore, which the target does not hold, under its long
// name in directory; where the target cannot hold that name, under its 8.3
// name alone, unless another file has that name there. False when it is
// not made (and why is said).
bool StartLongNamedFile(RestoreRun& run, const std::string& directory,
                        const std::string& longName) {
  FileInRestore& file = *run.File;
  const std::string& name = file.Part.Name;
  try {
    const LongNamedFile made = CreateLongNamedFile(DirectoryText(directory), name, longName);
    file.TargetPath = directory + "\\" + made.Name;
    file.Handle = made.Handle;
    return true;
  } catch (const DosError& error) {
    if (!RefusesLongName(error))
      throw;
  }
  file.TargetPath = directory + "\\" + name;
  if (ExistingEntry(file.TargetPath)) {
    run.BackupNotAllDoneExit = true;
    SayNotRestored(file.Part,
                   "drive " + DriveName(run.Request.Target) +
                       " cannot hold its long name, and another file has its DOS name there");
    return false;
  }
  WriteConsoleLine("*** File " + BackedUpPathOf(file.Part) + " keeps its DOS name: drive " +
                   DriveName(run.Request.Target) + " cannot hold its long name ***");
  file.Handle = CreateNewFile(file.TargetPath);
  return true;
}

// The first part of a file: whether it is restored, and then its writing.
void StartFile(RestoreRun& run, const BackedUpPart& part) {
  const RestoreRequest& request = run.Request;
  run.File.emplace();
  FileInRestore& file = *run.File;
  file.Part = part;
  file.TargetPath = DriveName(request.Target) + BackedUpPathOf(part);
  if (!RequestNamesFile(request, part.Directory, part.Name) ||
      IsRootSystemFile(part.Directory, part.Name))
    return;
  if (run.Newest) {
    // A later set (or a later add-on of this one) holds a newer backup of it.
    const auto newest = run.Newest->find(BackedUpPathOf(part));
    if (newest != run.Newest->end() && newest->second != std::make_pair(run.Image, run.PartIndex)) {
      return;
    }
  }
  // The file as the target holds it now: by its long name when the set
  // gives one, else by its 8.3 name; none while its directory is missing.
  const std::string* longName = LongNameOf(run, LongNamePathOf(part.Directory, part.Name));
  const std::optional<std::string> directory = TargetDirectory(run, part.Directory, false);
  std::optional<EntryDetails> existing;
  if (directory && longName) {
    const std::optional<std::string> found =
        FindLongNamedEntry(DirectoryText(*directory), *longName);
    if (found) {
      file.TargetPath = *directory + "\\" + *found;
      existing = ExistingEntry(file.TargetPath);
    }
  } else if (directory) {
    file.TargetPath = *directory + "\\" + part.Name;
    existing = ExistingEntry(file.TargetPath);
  }
  if (!TargetLetsFileBeRestored(request, existing))
    return;
  ++run.FilesFound;
  const std::string shown = BackedUpPathOf(part);
  if (!part.BackedUp) {
    run.BackupNotAllDoneExit = true;
    WriteConsoleLine("*** Not able to restore file " + shown + ": it was not backed up whole ***");
    return;
  }
  if (existing && (existing->Attributes & (DirectoryAttribute | VolumeLabelAttribute)) != 0) {
    run.BackupNotAllDoneExit = true;
    WriteConsoleLine("*** Not able to restore file " + shown +
                     ": a directory of that name is in its place ***");
    return;
  }
  if (request.ListOnly) {
    WriteConsoleLine(shown);
    file.Fate = FileFate::Listed;
    return;
  }
  const bool readOnly = existing && (existing->Attributes & ReadOnlyAttribute) != 0;
  const bool changed = existing && (existing->Attributes & ArchiveAttribute) != 0;
  // On a folder drive an alias follows the order of the host's names: after
  // the host gained a name it may stand for another file than the one backed
  // up. One changed or new since the backup is replaced only when the user
  // says so, knowing which host file it is. A file the set's long name found
  // is the one backed up, whatever its alias.
  const std::optional<std::string> aliased =
      changed && longName == nullptr ? HostFileBehindAlias(file.TargetPath) : std::nullopt;
  if (aliased) {
    WriteConsoleLine("WARNING! File " + shown);
    WriteConsoleLine("is the host file \"" + *aliased + "\", changed or new since the backup");
    CommitRestored(run);
    if (!AnswerIsYes(true)) {
      run.BackupNotAllDoneExit = true;
      SayNotRestored(part, "the host file \"" + *aliased + "\" is kept");
      return;
    }
  } else if (request.Prompt && existing && (readOnly || changed)) {
    WriteConsoleLine("WARNING! File " + shown);
    WriteConsoleLine(readOnly ? "is a read-only file" : "was changed after it was backed up");
    CommitRestored(run);
    if (!AnswerIsYes())
      return;
  }
  WriteConsoleLine(shown);
  const std::string made = *TargetDirectory(run, part.Directory, true);
  if (readOnly) {
    // A read-only file is replaced as DOS's RESTORE replaces it; its byte
    // comes back if the new content is given up.
    file.OldAttributes = existing->Attributes;
    SetAttributes(file.TargetPath, existing->Attributes & ~ReadOnlyAttribute);
  }
  if (existing || longName == nullptr) {
    if (!existing)
      file.TargetPath = made + "\\" + part.Name;
    file.Handle = CreateFile(file.TargetPath);
  } else if (!StartLongNamedFile(run, made, *longName)) {
    return;
  }
  file.Fate = FileFate::Writing;
  CopyPart(run, part);
}

// One part of the diskette, in its order.
void TakePart(RestoreRun& run, const BackedUpPart& part, int diskette) {
  // diskette: the number of the diskette the part is on.
  CheckBreak();
  try {
    if (run.File && ContinuesFile(*run.File, part)) {
      run.File->Part = part;
      // A later part the writer did not back up whole (never checked
      // against its data, so never read) ends the file.
      if (!part.BackedUp && run.File->Fate == FileFate::Writing) {
        AbandonWriting(run);
        SayNotRestored(part, "it was not backed up whole");
      }
      if (run.File->Fate == FileFate::Writing) {
        WriteConsoleLine(BackedUpPathOf(part));
        CopyPart(run, part);
      }
    } else {
      // A file that goes on shows its next part first on the next diskette,
      // never after another file.
      GiveUpFile(run, "its next part is not on " + DisketteText(diskette));
      if (!part.MayStartFile) {
        PassOverLaterPart(run, part);
        return;
      }
      StartFile(run, part);
    }
    if (part.LastPart && run.File && run.File->Fate == FileFate::Writing)
      FinishFile(run);
  } catch (const DosError& error) {
    TakeTargetError(run, part, error);
  }
  if (part.LastPart)
    run.File.reset();
  if (run.UncommittedFiles >= CommitFiles || run.UncommittedBytes >= CommitBytes)
    CommitRestored(run);
}

// The set cannot go on: what is restored stays, the file going on is given up.
bool EndSet(RestoreRun& run, const std::string& message, const std::string& why) {
  if (!message.empty())
    WriteConsoleLine(message);
  GiveUpFile(run, why);
  run.Failed = true;
  return false;
}

// A diskette with no set's files: what is wrong with it when it cannot be
// read, else DOS's message.
std::string NoSetMessage(const RestoreRun& run, int image, const BackupDisketteIdentity& identity) {
  if (identity.Problem.empty())
    return std::string(NoBackupFilesMessage);
  return "Backup diskette " + TwoDigits(run.Expected) + ImageText(run, image) + " is damaged (" +
         identity.Problem + "): nothing was restored from it";
}

std::string WrongSetMessage(const RestoreRun& run, int image) {
  return "Backup diskette " + TwoDigits(run.Expected) + ImageText(run, image) +
         " is of another backup set: nothing was restored from it";
}

// Asks for the diskette out of sequence to be replaced, and reads it again.
// True when it is the one asked for, or it is to be restored as it is.
bool TakeOutOfSequence(RestoreRun& run, int image, BackupDisketteIdentity& identity) {
  const char source = run.Request.Source;
  // A set's first diskette is never a later one of another.
  if (run.Expected > 1 && identity.Sequence == 1)
    return EndSet(run, WrongSetMessage(run, image), "");
  WriteConsoleLine("WARNING! Diskette is out of sequence");
  // A box is not changed by hand: with no one to say it is OK, the set ends.
  if (!DiskettePromptWaits(run.Box)) {
    return EndSet(run,
                  DisketteImageName(source, image) + " holds backup diskette " +
                      TwoDigits(identity.Sequence) + ", not " + TwoDigits(run.Expected) +
                      ": the set ends here",
                  "");
  }
  WriteConsoleLine("Replace diskette or continue if OK");
  WaitForKey();
  if (run.Box)
    InsertDiskette(source, image);
  identity = IdentifyBackupDiskette(source);
  if (identity.Form == BackupForm::None)
    return EndSet(run, NoSetMessage(run, image, identity), "");
  if (identity.HeaderDamaged || identity.Sequence == run.Expected)
    return true;
  if (run.Expected > 1 && identity.Sequence == 1)
    return EndSet(run, WrongSetMessage(run, image), "");
  // Restored as it is: what went on from the diskette before is not on it.
  GiveUpFile(run, "its next part is not on backup diskette " + TwoDigits(identity.Sequence));
  run.ContinuityKnown = false;
  run.Expected = identity.Sequence;
  return true;
}

// A step of one diskette: nothing when the next step follows, else what
// RestoreNextDiskette returns (true: the set goes on with the next diskette;
// false: it has ended, or cannot go on).
using DisketteStep = std::optional<bool>;
constexpr DisketteStep NextStep = std::nullopt;

// The next diskette asked for: where it is (image of a box, else 0), and
// what is given up of an open file when the set ends before it.
struct NextDiskette {
  int Image = 0;
  std::string Asked;   // "backup diskette 02"
  std::string GoesOn;  // "its next part is on backup diskette 02"
};

// Prompt: asks for the next diskette (none is asked for on a fixed disk,
// whose set is in \BACKUP) and puts a box's in the drive, what was restored
// committed first; the set ends when the box or the drive has no more.
DisketteStep PromptForDiskette(RestoreRun& run, NextDiskette& next) {
  const char source = run.Request.Source;
  next.Asked = DisketteText(run.Expected);
  next.GoesOn = "its next part is on " + next.Asked;
  if (run.Box) {
    next.Image = run.NextImage;
    if (next.Image > DisketteCount(source)) {
      return EndSet(run,
                    "Backup diskette " + TwoDigits(run.Expected) +
                        " is not in the diskette box of drive " + DriveName(source) + " (no " +
                        DisketteImageName(source, next.Image) + ")",
                    next.GoesOn);
    }
  } else if (!run.FirstDiskette) {
    return EndSet(run,
                  "The set goes on on " + next.Asked + ", but drive " + DriveName(source) +
                      " holds one diskette only",
                  next.GoesOn);
  }
  CommitRestored(run);
  if (!run.FixedDisk) {
    WriteConsoleLine();
    WriteConsoleLine("Insert " + next.Asked + " in drive " + DriveName(source) +
                     ImageText(run, next.Image));
    if (DiskettePromptWaits(run.Box))
      WaitForKey();
    else
      CheckBreak();
  } else {
    CheckBreak();
  }
  if (run.Box)
    InsertDiskette(source, next.Image);
  return NextStep;
}

// Identify: which diskette of which set is in the drive (one out of
// sequence is taken as TakeOutOfSequence says), and what it holds. Nothing
// is taken from a damaged diskette: the set goes on with the next, unless
// this one is known to be its last.
DisketteStep IdentifyDiskette(RestoreRun& run, const NextDiskette& next, BackupDiskette& diskette) {
  const char source = run.Request.Source;
  BackupDisketteIdentity identity = IdentifyBackupDiskette(source);
  if (identity.Form == BackupForm::None)
    return EndSet(run, NoSetMessage(run, next.Image, identity), next.GoesOn);
  if (!identity.HeaderDamaged && identity.Sequence != run.Expected &&
      !TakeOutOfSequence(run, next.Image, identity)) {
    return false;
  }
  try {
    diskette = ReadBackupDiskette(source);
  } catch (const DosError& error) {
    if (error.Kind != DosErrorKind::DamagedBackupSet)
      return EndSet(run, DriveFailureText(error, "reading", source), next.GoesOn);
    WriteConsoleLine("Backup diskette " + TwoDigits(run.Expected) + ImageText(run, next.Image) +
                     " is damaged (" + error.Place + ": " + error.Message +
                     "): nothing was restored from it");
    GiveUpFile(run, "its next part is on a damaged diskette");
    run.Failed = true;
    run.ContinuityKnown = false;
    run.FirstDiskette = false;
    if (!identity.HeaderDamaged && identity.LastDiskette)
      return false;
    run.Expected = (identity.HeaderDamaged ? run.Expected : identity.Sequence) + 1;
    ++run.NextImage;
    return true;
  }
  if (diskette.Form == BackupForm::None)
    return EndSet(run, std::string(NoBackupFilesMessage), next.GoesOn);
  return NextStep;
}

// Check: the diskette is of the set read so far (of its form, and the older
// form's of its day), and does not start in the middle of a file that the
// diskette before did not leave open. Sets from to the index of the first
// part to take: 1 when the first is a later part of a file whose start no
// diskette read held.
DisketteStep CheckDiskette(RestoreRun& run, const NextDiskette& next,
                           const BackupDiskette& diskette, std::size_t& from) {
  if (run.SetShown &&
      (diskette.Form != run.Form ||
       (diskette.Form == BackupForm::OlderForm &&
        (diskette.Year != run.Year || diskette.Month != run.Month || diskette.Day != run.Day)))) {
    return EndSet(run, WrongSetMessage(run, next.Image), next.GoesOn);
  }
  const BackedUpPart* first = diskette.Parts.empty() ? nullptr : &diskette.Parts.front();
  const bool startsInAFile = first != nullptr && !first->MayStartFile;
  if (run.ContinuityKnown && run.SetShown && startsInAFile &&
      !(run.File && ContinuesFile(*run.File, *first))) {
    WriteConsoleLine("Restore file sequence error");
    return EndSet(run, WrongSetMessage(run, next.Image), next.GoesOn);
  }
  from = startsInAFile && !run.File ? 1 : 0;
  return NextStep;
}

// Take: shows the set's day and drive once, the diskette's number, then
// restores (or lists) its parts from from on. True when the set goes on
// with the next diskette.
bool TakeDiskette(RestoreRun& run, const NextDiskette& next, const BackupDiskette& diskette,
                  std::size_t from) {
  const char source = run.Request.Source;
  if (!run.SetShown) {
    run.SetShown = true;
    run.Form = diskette.Form;
    run.Year = diskette.Year;
    run.Month = diskette.Month;
    run.Day = diskette.Day;
    WriteConsoleLine();
    WriteConsoleLine("*** Files were backed up " + TwoDigits(diskette.Month) + "-" +
                     TwoDigits(diskette.Day) + "-" + std::to_string(diskette.Year) + " ***");
    WriteConsoleLine();
    WriteConsoleLine(std::string(run.Request.ListOnly ? "*** Listing files on drive "
                                                      : "*** Restoring files from drive ") +
                     DriveName(source) + " ***");
  }
  WriteConsoleLine("Diskette: " + TwoDigits(diskette.Sequence));
  run.LongNames = diskette.LongNames;
  if (!diskette.LongNamesProblem.empty()) {
    WriteConsoleLine("The long names of backup diskette " + TwoDigits(diskette.Sequence) +
                     " cannot be read (" + diskette.LongNamesProblem +
                     "): its files are restored under their DOS names");
  }
  if (from == 1)
    PassOverLaterPart(run, diskette.Parts.front());
  try {
    for (std::size_t index = from; index < diskette.Parts.size(); ++index) {
      run.Image = next.Image;
      run.PartIndex = index;
      TakePart(run, diskette.Parts[index], diskette.Sequence);
    }
  } catch (const SourceFailure& failure) {
    CloseDataFile(run);
    return EndSet(run, DriveFailureText(failure.Error, "reading", source),
                  "its part on " + DisketteText(diskette.Sequence) + " cannot be read");
  }
  CloseDataFile(run);
  run.FirstDiskette = false;
  run.ContinuityKnown = true;
  if (diskette.LastDiskette) {
    GiveUpFile(run, "the set ends before its last part");
    return false;
  }
  run.Expected = diskette.Sequence + 1;
  ++run.NextImage;
  return true;
}

// Asks for the next diskette, identifies and checks it and restores what it
// holds. False once the set has ended (or cannot go on).
bool RestoreNextDiskette(RestoreRun& run) {
  NextDiskette next;
  if (const DisketteStep prompted = PromptForDiskette(run, next))
    return *prompted;
  BackupDiskette diskette;
  if (const DisketteStep identified = IdentifyDiskette(run, next, diskette))
    return *identified;
  std::size_t from = 0;
  if (const DisketteStep checked = CheckDiskette(run, next, diskette, from))
    return *checked;
  return TakeDiskette(run, next, diskette, from);
}

// A box in which no set starts: why no image could start one, then DOS's
// message.
void SayNoSetInBox(const RestoreRun& run, const std::vector<ImageInNoSet>& unplaced) {
  for (const ImageInNoSet& image : unplaced) {
    const std::string diskette =
        "Backup diskette " + TwoDigits(image.Diskette) + ImageText(run, image.Image);
    if (image.Misplaced) {
      WriteConsoleLine(diskette + " does not follow its set's " + DisketteText(image.Diskette - 1) +
                       " in the box");
    } else {
      WriteConsoleLine(diskette + " is damaged (" + image.Problem + ")");
    }
  }
  WriteConsoleLine(NoBackupFilesMessage);
}

// Where the set to restore starts: in a box, the image of the chosen set's
// first diskette. False, having said why, when there is none.
bool FindSetToRestore(RestoreRun& run) {
  const char source = run.Request.Source;
  const int chosen = ChosenBackupSet();
  if (!run.Box) {
    // A drive of one diskette holds one set at most: all of them is that one.
    if (chosen == 1 || chosen == AllBackupSets)
      return true;
    WriteConsoleLine("Drive " + DriveName(source) +
                     " is no diskette box: it holds one backup set at most, not set " +
                     std::to_string(chosen));
    return false;
  }
  std::vector<ImageInNoSet> unplaced;
  const std::vector<BackupSetInBox> sets = FindBackupSetsInBox(source, &unplaced);
  if (sets.empty()) {
    SayNoSetInBox(run, unplaced);
    return false;
  }
  if (chosen < 1 || static_cast<std::size_t>(chosen) > sets.size()) {
    WriteConsoleLine("The diskette box of drive " + DriveName(source) + " holds " +
                     std::to_string(sets.size()) + " backup set" + (sets.size() == 1 ? "" : "s") +
                     ": there is no set " + std::to_string(chosen));
    return false;
  }
  run.NextImage = sets[sets.size() - static_cast<std::size_t>(chosen)].FirstImage;
  return true;
}

// Every file's newest backup in the sets of the box, read from each of
// their diskettes (one that cannot be read offers none).
NewestBackups FindNewestBackups(char letter, const std::vector<BackupSetInBox>& sets) {
  NewestBackups newest;
  const int inDrive = DisketteInDrive(letter);
  for (const BackupSetInBox& set : sets) {
    for (int image = set.FirstImage; image < set.FirstImage + set.ImageCount; ++image) {
      BackupDiskette diskette;
      try {
        InsertDiskette(letter, image);
        diskette = ReadBackupDiskette(letter);
      } catch (const DosError&) {
        continue;
      }
      for (std::size_t index = 0; index < diskette.Parts.size(); ++index) {
        const BackedUpPart& part = diskette.Parts[index];
        if (part.MayStartFile && part.Part == 1 && part.BackedUp)
          newest[BackedUpPathOf(part)] = {image, index};
      }
    }
  }
  if (inDrive == 0)
    EjectDiskette(letter);
  else
    InsertDiskette(letter, inDrive);
  return newest;
}

// Restores every set of the box, the oldest first, each file from its
// newest backup only, so that it ends as that backup has it whatever the
// request compares it with. The run's counts and failures add up over the
// sets.
void RestoreEverySet(RestoreRun& run) {
  const char source = run.Request.Source;
  std::vector<ImageInNoSet> unplaced;
  const std::vector<BackupSetInBox> sets = FindBackupSetsInBox(source, &unplaced);
  if (sets.empty()) {
    SayNoSetInBox(run, unplaced);
    run.Failed = true;
    return;
  }
  run.Newest = FindNewestBackups(source, sets);
  for (std::size_t index = 0; index < sets.size(); ++index) {
    const BackupSetInBox& set = sets[index];
    std::string images = DisketteImageName(source, set.FirstImage);
    if (set.ImageCount > 1)
      images += "-" + DisketteImageName(source, set.FirstImage + set.ImageCount - 1);
    WriteConsoleLine();
    WriteConsoleLine("*** Backup set " + std::to_string(sets.size() - index) + " of drive " +
                     DriveName(source) + " (" + images + ") ***");
    // Each set from its first diskette, as a set alone is restored.
    run.NextImage = set.FirstImage;
    run.Expected = 1;
    run.FirstDiskette = true;
    run.ContinuityKnown = true;
    run.File.reset();
    run.SetShown = false;
    run.Form = BackupForm::None;
    while (RestoreNextDiskette(run)) {
    }
  }
}

}  // namespace

int RunRestore(const CommandWords& words) {
  RestoreRun run;
  if (const std::string problem = ParseRestoreRequest(words, run.Request); !problem.empty()) {
    WriteConsoleLine(problem);
    return BackupErrorExit;
  }
  run.Box = IsDisketteDrive(run.Request.Source);
  run.FixedDisk = !DriveIsDiskette(run.Request.Source);
  try {
    BeginDriveWriteGroup(run.Request.Target);
    if (run.Box && ChosenBackupSet() == AllBackupSets) {
      RestoreEverySet(run);
    } else {
      if (!FindSetToRestore(run)) {
        CommitTarget(run, true);
        return BackupErrorExit;
      }
      while (RestoreNextDiskette(run)) {
      }
    }
  } catch (const RestoreEnd& end) {
    GiveUpFile(run, "");
    CloseDataFile(run);
    // What was restored stays.
    CommitTarget(run, true);
    return end.ExitCode;
  } catch (const DosError& error) {
    GiveUpFile(run, "");
    CloseDataFile(run);
    WriteConsoleLine(DosMessageOf(error));
    CommitTarget(run, true);
    return BackupErrorExit;
  }
  if (!CommitTarget(run, true) || run.Failed)
    return BackupErrorExit;
  if (run.BackupNotAllDoneExit)
    return BackupNotAllDoneExit;
  if (run.FilesFound == 0) {
    WriteConsoleLine();
    WriteConsoleLine(NoFilesFoundMessage);
    return BackupNoFilesExit;
  }
  return BackupDoneExit;
}

}  // namespace stashfix::dos
