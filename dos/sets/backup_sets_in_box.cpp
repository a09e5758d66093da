// Finding the sets in a diskette box by the numbers of their diskettes.
#include "dos/sets/backup_sets_in_box.h"

#include <string>
#include <string_view>
#include "platform/core/dos_error.h"
#include "platform/drives/diskette_drives.h"

namespace stashfix::dos {

namespace {

// Finds backup sets in a diskette box by putting its images in the drive one after another and
// joining neighbours whose sequence numbers run on. DescribeBackupSetsInBox builds on
// FindBackupSetsInBox and reads each set's diskettes again for totals, date and history. Both
// change the diskette in the drive as they work and put the former one back before they return.
// The history of a set is a short note kept with its first image, and the chosen set is one number
// shared by the whole process.
int ChosenSet = 1;

// The note's words: "master" or "add-on", then " +N" for the add-ons since.
constexpr std::string_view MasterWord = "master";
constexpr std::string_view AddOnWord = "add-on";

}  // namespace

// Parses the whole note or nothing: "add-on +2" gives StartedByAddOn with AddOns 2, while any
// other wording gives a default SetHistory.
SetHistory ReadSetHistory(char letter, int firstImage) {
  const std::string note = DisketteNote(letter, firstImage);
  SetHistory history;
  std::string_view rest = note;
  if (rest.starts_with(MasterWord)) {
    rest.remove_prefix(MasterWord.size());
  } else if (rest.starts_with(AddOnWord)) {
    history.StartedByAddOn = true;
    rest.remove_prefix(AddOnWord.size());
  } else {
    return SetHistory{};
  }
  if (!rest.empty()) {
    // After " +" come one to five digits, so AddOns stays at 99999 or less and cannot overflow.
    if (!rest.starts_with(" +") || rest.size() < 3 || rest.size() > 7)
      return SetHistory{};
    for (const char digit : rest.substr(2)) {
      if (digit < '0' || digit > '9')
        return SetHistory{};
      history.AddOns = history.AddOns * 10 + (digit - '0');
    }
  }
  history.Known = true;
  return history;
}

void WriteSetHistory(char letter, int firstImage, const SetHistory& history) {
  // An unknown history leaves the image's present note untouched.
  if (!history.Known)
    return;
  std::string note(history.StartedByAddOn ? AddOnWord : MasterWord);
  if (history.AddOns > 0)
    note += " +" + std::to_string(history.AddOns);
  SetDisketteNote(letter, firstImage, note);
}

std::vector<BackupSetInBox> FindBackupSetsInBox(char letter, std::vector<ImageInNoSet>* unplaced) {
  const int inDrive = DisketteInDrive(letter);
  std::vector<BackupSetInBox> sets;
  std::size_t open = 0;  // 1 + the index of the set whose run the next image may go on
  int lastSequence = 0;
  for (int image = 1; image <= DisketteCount(letter); ++image) {
    InsertDiskette(letter, image);
    const BackupDisketteIdentity identity = IdentifyBackupDiskette(letter);
    const bool known = identity.Form != BackupForm::None && !identity.HeaderDamaged;
    // Number 1 starts a new set even while another is open; the earlier one then stays incomplete.
    if (known && identity.Sequence == 1) {
      sets.push_back(BackupSetInBox{image, 1, identity.LastDiskette, identity.Form});
      open = identity.LastDiskette ? 0 : sets.size();
      lastSequence = 1;
      continue;
    }
    // With sequences 1, 2 (last), 1, 3 on images 1 to 4, image 1 starts a complete set of two,
    // image 3 an incomplete set of one, and image 4 fits nowhere.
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
    // An image that does not fit ends the run, so a set's images always lie side by side, as
    // FirstImage and ImageCount assume.
    open = 0;
  }
  // 0 means the drive was empty, so it is emptied again.
  if (inDrive == 0)
    EjectDiskette(letter);
  else
    InsertDiskette(letter, inDrive);
  return sets;
}

std::vector<BackupSetDetails> DescribeBackupSetsInBox(char letter) {
  const int inDrive = DisketteInDrive(letter);
  std::vector<BackupSetDetails> described;
  for (const BackupSetInBox& set : FindBackupSetsInBox(letter)) {
    BackupSetDetails details;
    details.Set = set;
    for (int image = set.FirstImage; image < set.FirstImage + set.ImageCount; ++image) {
      BackupDiskette diskette;
      try {
        InsertDiskette(letter, image);
        diskette = ReadBackupDiskette(letter);
      } catch (const DosError&) {
        // The other diskettes still count, so the totals cover those that could be read, and the
        // date is that of the last of them.
        details.Unreadable = true;
        continue;
      }
      for (const BackedUpPart& part : diskette.Parts) {
        details.Bytes += part.Length;
        // A file split over diskettes counts once, where its last part lies, while its bytes add
        // up part by part.
        if (part.LastPart)
          ++details.Files;
      }
      // The set's last diskette tells when it was last written, and its history.
      details.Year = diskette.Year;
      details.Month = diskette.Month;
      details.Day = diskette.Day;
      details.TimeKnown = diskette.TimeKnown;
      details.Hours = diskette.Hours;
      details.Minutes = diskette.Minutes;
    }
    details.History = ReadSetHistory(letter, set.FirstImage);
    described.push_back(details);
  }
  if (inDrive == 0)
    EjectDiskette(letter);
  else
    InsertDiskette(letter, inDrive);
  return described;
}

void ChooseBackupSet(int newestFirst) {
  ChosenSet = newestFirst;
}

// Gives 1 until ChooseBackupSet has been called.
int ChosenBackupSet() {
  return ChosenSet;
}

}  // namespace stashfix::dos
