// The diskettes of BACKUP's target drive: a box's images, or one image.
#include "dos/sets/backup_diskettes.h"

#include <cstdint>

#include "dos/sets/backup_diskette_reader.h"
#include "dos/sets/backup_set.h"
#include "platform/core/dos_error.h"
#include "platform/drives/diskette_box.h"
#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"

namespace stashfix::dos {

namespace {

// Three kinds of target are served through one BackupTarget: a box of numbered images, a drive
// with a single diskette, and a fixed disk with its set in a directory. BackupTargetOf fills the
// target, and the calls that change a box's diskette keep its Image in step with the drive, which
// PutDisketteBack relies on. Reading the contents checks a set's diskette before it is reported as
// one. Whether prompts wait on boxes is shared by all targets and starts as no.
bool PromptsOnBoxes = false;

constexpr std::uint8_t FilesOnly = HiddenAttribute | SystemAttribute;

// The nnn of "CONTROL.nnn", or 0 when the extension is not three digits.
int SequenceOfName(std::string_view name) {
  // "CONTROL.012" gives 12; "CONTROL.01A" and "CONTROL.000" both give 0, which the caller takes as
  // damage.
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || name.size() - dot - 1 != 3)
    return 0;
  int sequence = 0;
  for (const char digit : name.substr(dot + 1)) {
    if (digit < '0' || digit > '9')
      return 0;
    sequence = sequence * 10 + (digit - '0');
  }
  return sequence;
}

}  // namespace

BackupTarget BackupTargetOf(char letter) {
  BackupTarget target;
  target.Letter = letter;
  target.Box = IsDisketteDrive(letter);
  target.FixedDisk = !DriveIsDiskette(letter);
  target.Folder = BackupSetFolder(letter);
  if (target.Box)
    CheckDisketteBoxWritable(letter);
  // Images count from 1, so 0 stands for a drive that is no box.
  target.Image = target.Box ? DisketteInDrive(letter) : 0;
  return target;
}

bool DiskettePromptWaits(bool box) {
  return !box || PromptsOnBoxes;
}

void ChoosePromptsOnBoxes(bool prompt) {
  PromptsOnBoxes = prompt;
}

std::string DisketteImageNote(const BackupTarget& target, int image) {
  if (!target.Box || image < 1)
    return "";
  // The leading space lets the note be put straight after a message's text.
  return " (" + DisketteImageName(target.Letter, image) + ")";
}

int NextNewDiskette(const BackupTarget& target) {
  return target.Box ? NewDisketteNumber(target.Letter) : 0;
}

bool NewDisketteAvailable(const BackupTarget& target) {
  // The highest number is still allowed: a box is full only when the next diskette would go past
  // it.
  if (target.Box)
    return NewDisketteNumber(target.Letter) <= MaxDisketteCount;
  return !target.ImageUsed;
}

void TakeNewDiskette(BackupTarget& target) {
  if (target.Box) {
    target.Image = InsertNewDiskette(target.Letter);
    return;
  }
  // Without a box there is nothing to insert: the first call only marks the one diskette as taken,
  // and a second one raises an error.
  if (target.ImageUsed)
    throw DosError{IllegalFunctionCallError, "", "the drive holds one diskette only"};
  target.ImageUsed = true;
}

void GiveBackNewDiskette(BackupTarget& target) {
  if (!target.Box)
    return;
  try {
    TakeBackNewDiskette(target.Letter);
  } catch (const DosError&) {
    return;  // the image stays, unformatted: the next backup takes it as blank or passes it by
  }
  // The drive is asked which diskette it now holds, as the number given back no longer applies.
  target.Image = DisketteInDrive(target.Letter);
}

void PutDisketteBack(BackupTarget& target, int image) {
  if (!target.Box || target.Image == image)
    return;
  // The image is noted only after the insertion, so an error leaves the old number in place.
  InsertDiskette(target.Letter, image);
  target.Image = image;
}

bool FormatWhenUnformatted(const BackupTarget& target, int sizeKb, std::string_view label) {
  // A fixed disk is never formatted here; true means this call did the formatting.
  if (target.FixedDisk || DriveIsFormatted(target.Letter))
    return false;
  FormatDrive(target.Letter, sizeKb, label);
  return true;
}

void MakeSetFolder(const BackupTarget& target) {
  if (!target.FixedDisk)
    return;
  // The folder loses its closing backslash, "C:\BACKUP\" to "C:\BACKUP", to be looked up as an
  // entry.
  const std::string folder = target.Folder.substr(0, target.Folder.size() - 1);
  try {
    if ((GetAttributes(folder) & DirectoryAttribute) == 0)
      throw DosError{PermissionDeniedError, folder,
                     folder + " is a file: the backup set goes in a directory of that name"};
  } catch (const DosError& error) {
    // The error thrown above for a file of that name also lands here and is passed on; only a
    // missing directory is made.
    if (error.Number != FileNotFoundError && error.Number != PathNotFoundError)
      throw;
    MakeDirectory(folder);
  }
}

BackupDisketteContents ReadDisketteContents(const BackupTarget& target) {
  BackupDisketteContents contents;
  const std::string& folder = target.Folder;
  if (!DriveIsFormatted(target.Letter)) {
    contents.Holding = DisketteHolding::Unformatted;
    return contents;
  }
  if (target.FixedDisk) {
    try {
      if ((GetAttributes(folder.substr(0, folder.size() - 1)) & DirectoryAttribute) == 0)
        return contents;  // a file of that name: no set (starting one says why)
    } catch (const DosError& error) {
      if (error.Number != FileNotFoundError && error.Number != PathNotFoundError)
        throw;
      return contents;
    }
  }
  // The older form is looked for first, so a folder with both kinds of file counts as an older
  // set.
  if (!FindFirstEntry(folder + std::string(OlderFormIdFileName), FilesOnly).empty()) {
    contents.Holding = DisketteHolding::OlderFormSet;
    return contents;
  }
  // The wide pattern also finds badly numbered names, which are then reported as damage and not
  // taken for no set.
  const std::string controlName = FindFirstEntry(folder + "CONTROL.*", FilesOnly);
  if (controlName.empty()) {
    contents.Holding = DisketteHolding::NoSet;
    return contents;
  }
  const int sequence = SequenceOfName(controlName);
  if (sequence < 1)
    RaiseDamagedBackupSet("", controlName + " is not named for a diskette of a set");
  contents.Control = ReadFileBytes(folder + controlName);
  const BackupControl control = ReadBackupControl(contents.Control);
  // Name and header must agree: a CONTROL.002 whose header says 1 is refused.
  if (control.Sequence != sequence)
    RaiseDamagedBackupSet(
        "", controlName + " holds the header of diskette " + std::to_string(control.Sequence));
  try {
    // Called only for its error, which shows whether the data file is there.
    GetEntryDetails(folder + BackupDataFileName(sequence));
  } catch (const DosError& error) {
    if (error.Number != FileNotFoundError)
      throw;
    RaiseDamagedBackupSet("", BackupDataFileName(sequence) + " is missing");
  }
  contents.Holding = DisketteHolding::SetDiskette;
  contents.Sequence = sequence;
  contents.LastDiskette = control.LastDiskette;
  return contents;
}

int FindLastSetDiskette(BackupTarget& target, BackupDisketteContents& contents) {
  if (!target.Box)
    return 0;
  const int last = DisketteCount(target.Letter);
  if (last < 1)
    return 0;
  // The box's last diskette stays in the drive even when 0 is returned; PutDisketteBack can bring
  // back another.
  if (DisketteInDrive(target.Letter) != last)
    InsertDiskette(target.Letter, last);
  target.Image = last;
  try {
    BackupDisketteContents found = ReadDisketteContents(target);
    // Only the box's last image is looked at: if a set ends on 4 and image 5 is blank, the result
    // is 0. The caller's contents change only on success.
    if (found.Holding != DisketteHolding::SetDiskette || !found.LastDiskette)
      return 0;
    contents = std::move(found);
    return last;
  } catch (const DosError& error) {
    // A damaged set ends nothing that can be added to; a new set leaves it as it is.
    if (error.Number == DeviceIoError)
      return 0;
    throw;
  }
}

}  // namespace stashfix::dos
