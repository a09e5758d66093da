// Reading a backup set's diskette: its CONTROL or BACKUPID file found where
// the drive keeps a set (the root, or \BACKUP of a fixed disk), its records
// turned into the parts of the files backed up, and each part checked
// against the bytes it names before anything is restored.
#include "dos/sets/backup_diskette_reader.h"

#include <algorithm>

#include "dos/sets/backup_set.h"
#include "platform/core/ascii_text.h"
#include "platform/core/dos_error.h"
#include "platform/core/dos_names.h"
#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"

namespace stashfix::dos {

namespace {

// Files of every attribute but labels and directories.
constexpr std::uint8_t FileSearchMask = HiddenAttribute | SystemAttribute | ArchiveAttribute;
constexpr std::uint8_t RestorableAttributes = ReadOnlyAttribute | HiddenAttribute | SystemAttribute;
// A CONTROL file larger than this is no set's: a diskette's holds a few
// kilobytes, and even a set on a large disk stays far below it.
constexpr std::uint32_t MaxControlBytes = 16U << 20U;
// Nor a LONGNAME file larger than this (a line is a few hundred bytes at most).
constexpr std::uint32_t MaxLongNameBytes = 64U << 20U;

// folder: where the set's files are, with its backslash ("A:\\", "C:\\BACKUP\\").
std::string PathIn(const std::string& folder, std::string_view name) {
  return folder + std::string(name);
}

bool IsThreeDigits(std::string_view text) {
  return text.size() == 3 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The name of the first CONTROL.nnn in folder (nnn three digits), or "".
std::string FindControlName(const std::string& folder) {
  for (std::string name = FindFirstEntry(PathIn(folder, "CONTROL.???"), FileSearchMask);
       !name.empty(); name = FindNextEntry()) {
    if (IsThreeDigits(std::string_view(name).substr(std::min<std::size_t>(name.size(), 8))))
      return name;
  }
  return "";
}

bool FileExists(const std::string& path) {
  try {
    return (GetAttributes(path) & (DirectoryAttribute | VolumeLabelAttribute)) == 0;
  } catch (const DosError& error) {
    if (error.Number == FileNotFoundError || error.Number == PathNotFoundError)
      return false;
    throw;
  }
}

// The long names of LONGNAME.nnn when the diskette has one; a file that
// cannot be read leaves the names empty and says why.
void ReadLongNames(const std::string& folder, const std::string& name, BackupDiskette& diskette) {
  const std::string path = PathIn(folder, name);
  if (!FileExists(path))
    return;
  const EntryDetails entry = GetEntryDetails(path);
  if (entry.Size > MaxLongNameBytes) {
    diskette.LongNamesProblem = name + ": the file is too large";
    return;
  }
  std::string problem;
  std::optional<BackupLongNames> names = ReadLongNameFile(ReadFileBytes(path, entry.Size), problem);
  if (names)
    diskette.LongNames = std::move(*names);
  else
    diskette.LongNamesProblem = name + ": " + problem;
}

int SequenceOfName(const std::string& controlName) {
  return std::stoi(controlName.substr(8));
}

void ReadControlForm(const std::string& folder, const std::string& controlName,
                     BackupDiskette& diskette) {
  const std::string controlPath = PathIn(folder, controlName);
  const EntryDetails controlEntry = GetEntryDetails(controlPath);
  if (controlEntry.Size > MaxControlBytes)
    RaiseDamagedBackupSet(controlName, "the file is too large for a CONTROL file");
  BackupControl control;
  try {
    control = ReadBackupControl(ReadFileBytes(controlPath, controlEntry.Size));
  } catch (DosError& error) {
    error.Place = controlName;
    throw;
  }
  if (control.Sequence != SequenceOfName(controlName))
    RaiseDamagedBackupSet(controlName,
                          "it says it is diskette " + std::to_string(control.Sequence));
  const std::string dataName = "BACKUP." + controlName.substr(8);
  const std::string dataPath = PathIn(folder, dataName);
  if (!FileExists(dataPath))
    RaiseDamagedBackupSet(dataName, "the data file is missing");
  const std::uint32_t dataSize = GetEntryDetails(dataPath).Size;

  ReadLongNames(folder, "LONGNAME." + controlName.substr(8), diskette);
  diskette.Form = BackupForm::Control;
  diskette.Sequence = control.Sequence;
  diskette.LastDiskette = control.LastDiskette;
  diskette.Year = DosYear(controlEntry.Stamp.Date);
  diskette.Month = DosMonth(controlEntry.Stamp.Date);
  diskette.Day = DosDay(controlEntry.Stamp.Date);
  diskette.TimeKnown = true;
  diskette.Hours = DosHours(controlEntry.Stamp.Time);
  diskette.Minutes = DosMinutes(controlEntry.Stamp.Time);
  for (const BackupDirectoryBlock& block : control.Directories) {
    for (const BackupFileRecord& record : block.Files) {
      BackedUpPart part;
      part.Directory = ToUpper(block.Path);
      part.Name = ToUpper(record.Name);
      part.LastPart = (record.Flags & LastPartFlag) != 0;
      part.BackedUp = (record.Flags & SuccessFlag) != 0;
      part.FileSize = record.FileSize;
      part.Part = record.Part;
      part.MayStartFile = record.Part == 1;
      part.DataPath = dataPath;
      part.Offset = record.Offset;
      part.Length = record.Length;
      part.Attributes = static_cast<std::uint8_t>(record.Attributes & RestorableAttributes);
      part.Stamp = record.Stamp;
      // A part that was not backed up is never read; every other must lie
      // in the data file and fit in its file.
      if (part.BackedUp) {
        const std::string where = BackedUpPathOf(part) + " part " + std::to_string(part.Part);
        if (part.Part < 1)
          RaiseDamagedBackupSet(controlName, where + " has the number 0");
        if (part.Length > dataSize || part.Offset > dataSize - part.Length)
          RaiseDamagedBackupSet(controlName, where + " lies past the end of " + dataName);
        if (part.Length > part.FileSize ||
            (part.Part == 1 && part.LastPart && part.Length != part.FileSize)) {
          RaiseDamagedBackupSet(controlName, where + " is not as long as its file");
        }
      }
      diskette.Parts.push_back(std::move(part));
    }
  }
}

void ReadOlderForm(const std::string& folder, BackupDiskette& diskette) {
  const std::string idName(OlderFormIdFileName);
  const OlderFormDisketteId id =
      ReadOlderFormDisketteId(ReadFileBytes(PathIn(folder, idName), OlderFormRecordLength));
  if (id.Diskette < 1)
    RaiseDamagedBackupSet(idName, "it says it is diskette 0");
  diskette.Form = BackupForm::OlderForm;
  diskette.Sequence = id.Diskette;
  diskette.LastDiskette = id.LastDiskette;
  diskette.Year = id.Year;
  diskette.Month = id.Month;
  diskette.Day = id.Day;

  // Every other file of the folder is a piece of a file backed up.
  std::vector<EntryDetails> pieces;
  for (std::string name = FindFirstEntry(PathIn(folder, "*.*"), FileSearchMask); !name.empty();
       name = FindNextEntry()) {
    if (name != idName)
      pieces.push_back(FoundEntryDetails());
  }
  for (const EntryDetails& piece : pieces) {
    if (piece.Size < OlderFormRecordLength)
      RaiseDamagedBackupSet(piece.Name, "the piece has no header");
    OlderFormFileHeader header;
    try {
      header =
          ReadOlderFormFileHeader(ReadFileBytes(PathIn(folder, piece.Name), OlderFormRecordLength));
    } catch (DosError& error) {
      error.Place = piece.Name;
      throw;
    }
    BackedUpPart part;
    const std::string path = ToUpper(header.Path);
    const std::size_t slash = path.rfind('\\');
    part.Directory = slash == std::string::npos ? "" : path.substr(0, slash);
    part.Name = slash == std::string::npos ? path : path.substr(slash + 1);
    part.LastPart = header.LastPiece;
    part.SizeKnown = false;
    part.Part = header.Piece;
    // Sources count the piece byte in pieces (a file starts at 1) or in
    // diskettes (it starts at the diskette's number).
    part.MayStartFile = header.Piece == 1 || header.Piece == id.Diskette;
    part.DataPath = PathIn(folder, piece.Name);
    part.Offset = static_cast<std::uint32_t>(OlderFormRecordLength);
    part.Length = piece.Size - static_cast<std::uint32_t>(OlderFormRecordLength);
    part.Attributes = static_cast<std::uint8_t>(piece.Attributes & RestorableAttributes);
    part.Stamp = piece.Stamp;
    diskette.Parts.push_back(std::move(part));
  }
}

bool HoldsSet(const std::string& folder) {
  try {
    return !FindControlName(folder).empty() || FileExists(PathIn(folder, OlderFormIdFileName));
  } catch (const DosError& error) {
    if (error.Number == PathNotFoundError || error.Number == FileNotFoundError)
      return false;  // no such folder
    throw;
  }
}

// Where the set to read is: the drive's place for one; on a fixed disk
// whose \BACKUP holds none, its root when that holds one.
std::string FolderToRead(char letter) {
  const std::string kept = BackupSetFolder(letter);
  if (DriveIsDiskette(letter))
    return kept;
  const std::string root = DriveRootPath(letter);
  try {
    if (!HoldsSet(kept) && HoldsSet(root))
      return root;
  } catch (const DosError&) {
    // Read as the place for a set, which says what is wrong.
  }
  return kept;
}

}  // namespace

std::string BackupSetFolder(char letter) {
  const std::string root = DriveRootPath(letter);
  return DriveIsDiskette(letter) ? root : root + std::string(FixedDiskSetDirectory) + "\\";
}

BackupDisketteIdentity IdentifyBackupDiskette(char letter) {
  BackupDisketteIdentity identity;
  const std::string folder = FolderToRead(letter);
  std::string controlName;
  bool olderForm = false;
  try {
    controlName = FindControlName(folder);
    olderForm = controlName.empty() && FileExists(PathIn(folder, OlderFormIdFileName));
  } catch (const DosError& error) {
    // No diskette, an unformatted or unreadable one.
    identity.Problem = error.Message.empty() ? DosErrorMessage(error.Number) : error.Message;
    return identity;
  }
  try {
    if (!controlName.empty()) {
      identity.Form = BackupForm::Control;
      const BackupControl header =
          ReadBackupDiskHeader(ReadFileBytes(PathIn(folder, controlName), DiskHeaderLength));
      if (header.Sequence != SequenceOfName(controlName)) {
        identity.HeaderDamaged = true;
        identity.Problem =
            controlName + ": it says it is diskette " + std::to_string(header.Sequence);
        return identity;
      }
      identity.Sequence = header.Sequence;
      identity.LastDiskette = header.LastDiskette;
    } else if (olderForm) {
      identity.Form = BackupForm::OlderForm;
      const OlderFormDisketteId id = ReadOlderFormDisketteId(
          ReadFileBytes(PathIn(folder, OlderFormIdFileName), OlderFormRecordLength));
      if (id.Diskette < 1) {
        identity.HeaderDamaged = true;
        identity.Problem = std::string(OlderFormIdFileName) + ": it says it is diskette 0";
        return identity;
      }
      identity.Sequence = id.Diskette;
      identity.LastDiskette = id.LastDiskette;
    }
  } catch (const DosError& error) {
    identity.HeaderDamaged = true;
    const std::string why =
        error.Message.empty() ? DosErrorMessage(error.Number) : DamagedBackupSetReason(error);
    identity.Problem =
        (controlName.empty() ? std::string(OlderFormIdFileName) : controlName) + ": " + why;
  }
  return identity;
}

BackupDiskette ReadBackupDiskette(char letter) {
  BackupDiskette diskette;
  const std::string folder = FolderToRead(letter);
  const std::string controlName = FindControlName(folder);
  if (!controlName.empty())
    ReadControlForm(folder, controlName, diskette);
  else if (FileExists(PathIn(folder, OlderFormIdFileName)))
    ReadOlderForm(folder, diskette);
  return diskette;
}

std::string BackedUpPathOf(const BackedUpPart& part) {
  return "\\" + (part.Directory.empty() ? "" : part.Directory + "\\") + part.Name;
}

}  // namespace stashfix::dos
