// The backup sets in a diskette box, and the one RESTORE takes. A set is a
// run of consecutive images whose diskettes are numbered 1, 2, ... in
// order (CONTROL.nnn's sequence numbers, or BACKUPID.@@@'s diskette
// numbers): a new backup takes the box's next unused images and an add-on
// goes on from the last one, so a set starts at an image holding diskette
// 1 and the newest set is the one that starts last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos/sets/backup_diskette_reader.h"
#include "platform/core/namespaces.h"

namespace stashfix::dos {

struct BackupSetInBox {
  int FirstImage = 0;     // of diskette 1
  int ImageCount = 0;     // the images of the run, diskettes 1 to ImageCount
  bool Complete = false;  // the run ends with a diskette marked as the set's last
  BackupForm Form = BackupForm::None;
};

// An image of the box that is in no set: one that cannot be read as a set's
// diskette (not formatted, not FAT, empty, a damaged header), or a set's
// diskette after which its set's diskette before it is not. A formatted
// diskette that holds no set's files is none of these.
struct ImageInNoSet {
  int Image = 0;
  int Diskette = 0;        // the number it says it has, or would have where it lies
  bool Misplaced = false;  // a sound diskette whose set's diskette before it is not before it
  std::string Problem;     // what is wrong with one that is not sound
};

// The sets in the box of diskette drive letter, the oldest first; the images
// in no set in unplaced when given. Each image is put in the drive to be
// read; afterwards the drive holds the diskette it held before.
std::vector<BackupSetInBox> FindBackupSetsInBox(char letter,
                                                std::vector<ImageInNoSet>* unplaced = nullptr);

// What BACKUP keeps of a set in a box, as a note with the image of its
// first diskette (diskette_drives.h: DisketteNote): how the set was started,
// by a master backup or by an add-on that found no set to add to, and how
// many add-ons were written into it since. A set written elsewhere, or whose
// image lost its note (copied without its extended attributes), has none:
// Known is false.
struct SetHistory {
  bool Known = false;
  bool StartedByAddOn = false;
  int AddOns = 0;
};
SetHistory ReadSetHistory(char letter, int firstImage);
// Keeps history with the set's first image; a host that keeps no notes loses it.
void WriteSetHistory(char letter, int firstImage, const SetHistory& history);

// What --list-sets shows of a set: when its newest backup was written (its
// last diskette's CONTROL file, or the older form's day), how it was started
// and the add-ons since (when the set keeps that), its files and bytes.
struct BackupSetDetails {
  BackupSetInBox Set;
  int Year = 0;
  int Month = 0;
  int Day = 0;
  bool TimeKnown = false;
  int Hours = 0;
  int Minutes = 0;
  SetHistory History;
  int Files = 0;            // files whose last part is in the set
  std::uint64_t Bytes = 0;  // of the parts' data
  bool Unreadable = false;  // a diskette of it could not be read whole
};

// The sets in the box of diskette drive letter, the oldest first, each
// diskette read; afterwards the drive holds the diskette it held before.
std::vector<BackupSetDetails> DescribeBackupSetsInBox(char letter);

// The set RESTORE takes from a box: 1 the newest, 2 the one before, ...
// (stashfix-dos --backup-set N), or every set (AllBackupSets, --backup-set
// all). 1 until chosen.
constexpr int AllBackupSets = 0;
void ChooseBackupSet(int newestFirst);
int ChosenBackupSet();

}  // namespace stashfix::dos
