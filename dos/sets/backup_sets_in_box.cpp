// Finding the sets in a diskette box by the numbers of their diskettes.
#include "dos/sets/backup_sets_in_box.h"

#include "platform/core/dos_error.h"
#include "platform/drives/diskette_drives.h"

namespace {

int ChosenSet = 1;

}  // namespace

std::vector<BackupSetInBox> FindBackupSetsInBox(char letter, std::vector<ImageInNoSet>* unplaced) {
  const int inDrive = DisketteInDrive(letter);
  std::vector<BackupSetInBox> sets;
  std::size_t open = 0;  // 1 + the index of the set whose run the next image may go on
  int lastSequence = 0;
  for (int image = 1; image <= DisketteCount(letter); ++image) {
    InsertDiskette(letter, image);
    const BackupDisketteIdentity identity = IdentifyBackupDiskette(letter);
    const bool known = identity.Form != BackupForm::None && !identity.HeaderDamaged;
    if (known && identity.Sequence == 1) {
      sets.push_back(BackupSetInBox{image, 1, identity.LastDiskette, identity.Form});
      open = identity.LastDiskette ? 0 : sets.size();
      lastSequence = 1;
      continue;
    }
    if (open != 0 && known && identity.Form == sets[open - 1].Form &&
        identity.Sequence == lastSequence + 1) {
      BackupSetInBox& set = sets[open - 1];
      ++set.ImageCount;
      set.Complete = identity.LastDiskette;
      lastSequence = identity.Sequence;
      if (identity.LastDiskette)
        open = 0;
      continue;
    }
    if (unplaced != nullptr) {
      // Where it lies: the next diskette of a set left open, or a first one.
      const int where = open != 0 ? lastSequence + 1 : 1;
      if (known)
        unplaced->push_back({image, identity.Sequence, true, ""});
      else if (!identity.Problem.empty())
        unplaced->push_back({image, where, false, identity.Problem});
    }
    open = 0;
  }
  if (inDrive == 0)
    EjectDiskette(letter);
  else
    InsertDiskette(letter, inDrive);
  return sets;
}

void ChooseBackupSet(int newestFirst) {
  ChosenSet = newestFirst;
}

int ChosenBackupSet() {
  return ChosenSet;
}
