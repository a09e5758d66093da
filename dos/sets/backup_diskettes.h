// Which diskette BACKUP has in its target drive. On a drive of a diskette
// box (--diskettes A=FOLDER) each new diskette of a set is the box's next
// unused image, and the set to add to (/A) is the one whose last diskette is
// the box's last image; a drive mapped to one diskette image (--drive
// A=FILE.IMG) is a single diskette that no other can follow. A target that
// is no diskette (a fixed disk: a folder, a partition, a hard-disk image)
// holds the set in its directory \BACKUP, as one diskette that no other
// follows, and nothing else of it is touched. Also what a diskette holds: a
// diskette of a set (its CONTROL.nnn), a set of the older form, or neither.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/namespaces.h"

namespace stashfix::dos {

struct BackupTarget {
  char Letter = 0;
  bool Box = false;        // a drive of a diskette box
  bool FixedDisk = false;  // no diskette (DriveIsDiskette): the set goes in \BACKUP
  std::string Folder;      // where the set's files go: "A:\\", "C:\\BACKUP\\"
  int Image = 0;           // the box's image in the drive, 0 for none or a one-image drive
  bool ImageUsed = false;  // a one-image drive: its one diskette is taken for the set
};

// The target drive letter as BACKUP writes to it (mapped, A: or B:).
// Throws DosError 70 for a write-protected box, which BACKUP cannot write.
BackupTarget BackupTargetOf(char letter);

// Whether a prompt for a diskette waits for a key. A drive of one image or
// a device always does (someone has to change the diskette); a box is its
// own changer, so BACKUP and RESTORE show which image they take and go on,
// unless prompts on boxes were chosen (stashfix-dos --prompt).
bool DiskettePromptWaits(bool box);
void ChoosePromptsOnBoxes(bool prompt);

// What a prompt adds after the drive to name a box's image: " (DISK0007.IMG)";
// "" on a one-image drive.
std::string DisketteImageNote(const BackupTarget& target, int image);

// The box's image that the next new diskette will be (its count + 1, or its
// last image when that is blank); 0 on a one-image drive.
int NextNewDiskette(const BackupTarget& target);
// True when a new diskette can go in: on a box until it holds the most
// images it can; on a one-image drive once, while its diskette is not yet
// the set's.
bool NewDisketteAvailable(const BackupTarget& target);
// Puts the next new diskette in the drive: a blank image taken from the box,
// or the one image of the drive.
void TakeNewDiskette(BackupTarget& target);
// Gives a box's new diskette back when it could not be formatted: its image,
// which holds nothing, is removed. Nothing on other drives, nor for a
// formatted diskette.
void GiveBackNewDiskette(BackupTarget& target);
// Puts a box's image (a diskette of this set written before) back in the drive.
void PutDisketteBack(BackupTarget& target, int image);

// Formats the diskette in the drive as sizeKb when it is not formatted, as
// DOS 4 and 5 do, with the label. True when it did. A fixed disk is never
// formatted.
bool FormatWhenUnformatted(const BackupTarget& target, int sizeKb, std::string_view label);
// Makes the fixed disk's \BACKUP when it is missing; DosError 70 whose
// Message says so when a file stands in its place.
void MakeSetFolder(const BackupTarget& target);

enum class DisketteHolding {
  Unformatted,
  NoSet,
  OlderFormSet,  // BACKUPID.@@@: written by a DOS before 3.3, only read
  SetDiskette,   // BACKUP.nnn and CONTROL.nnn
};

struct BackupDisketteContents {
  DisketteHolding Holding = DisketteHolding::NoSet;
  int Sequence = 0;  // nnn of a set's diskette
  bool LastDiskette = false;
  std::string Control;  // the bytes of its CONTROL.nnn
};

// What the diskette in the drive holds where the target keeps a set (a
// fixed disk whose \BACKUP is missing holds none). Throws DosError 57 whose
// Message says what is wrong with a set's diskette whose CONTROL.nnn is
// damaged, does not match its name or has no BACKUP.nnn beside it; the
// drive's own errors as they come.
BackupDisketteContents ReadDisketteContents(const BackupTarget& target);

// For /A on a box: when the box's last image holds a set's last diskette,
// puts it in the drive, fills contents and returns its number; else 0.
int FindLastSetDiskette(BackupTarget& target, BackupDisketteContents& contents);

}  // namespace stashfix::dos
