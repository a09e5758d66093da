/*
 * Keeps drives whose diskettes are images in a box, and formats the diskette in drive A: or B:.
 * MapDisketteBox builds a MappedDrive around an opened box and installs it under its letter; the
 * later operations look that drive up again and change it in place. Putting a diskette in goes
 * through LoadDiskette and LoadImage, which leave the drive either with a FAT volume or with a
 * NotReady error that says why there is none. Operations that change the diskette first make sure
 * no files are open, because the loading helpers do not check this themselves. Formatting ends by
 * loading the image again.
 */
#include "platform/drives/diskette_drives.h"

#include <cstdio>
#include <optional>

#include "platform/core/clock.h"
#include "platform/core/dos_names.h"
#include "platform/core/host_paths.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_drives_internal.h"
#include "platform/drives/drive_places.h"
#include "platform/fat/fat_files.h"
#include "platform/fat/writer/diskette_format.h"

namespace stashfix::drives {

namespace {

bool IsDisketteLetter(char letter) {
  const char upper = UpperAscii(letter);
  return upper == 'A' || upper == 'B';
}

// Gate for the operations that need a box: a drive mapped to a folder or a plain image fails here
// with 68. The reference is to the mapped drive itself, so what a caller changes through it lasts.
MappedDrive& DisketteDrive(char letter) {
  MappedDrive& drive = DriveOf(letter);
  if (!drive.IsDisketteBox)
    throw DosError{DeviceUnavailableError, "", "not a diskette drive of a box"};
  return drive;
}

void CheckNoOpenFiles(const MappedDrive& drive) {
  if (!drive.Files.empty())
    throw DosError{FileAlreadyOpenError, "", "files are open on the drive"};
}

// Opens the image at path as the drive's volume; an image that is no FAT
// volume is an unformatted diskette. A write-protected box's images are
// only read. Throws DosError 68 when the image is mapped as another drive.
void LoadImage(char letter, MappedDrive& drive, const std::string& path) {
  TakeOutVolume(drive);
  // Set before anything below can fail, since FormatDrive takes the path from here to format an
  // image that did not load as a volume.
  drive.WholeImagePath = path;
  const bool writable = DriveWritingEnabled() && (!drive.IsDisketteBox || drive.Box.Writable);
  auto volume = std::make_unique<FatDrive>();
  try {
    OpenVolumeFile(volume->Volume.File, path, writable);
  } catch (const DosError& error) {
    // Recorded, not thrown, so mapping or inserting still succeeds. The number matters:
    // DriveIsFormatted throws for 71 but answers false for the 57 set further down.
    drive.NotReady = DosError{DiskNotReadyError, "", path + ": " + error.Message};
    return;
  }
  try {
    OpenFatDrive(*volume);
  } catch (const DosError& error) {
    // Why, as far as the image tells: nothing in it, only zeros, or what
    // is wrong with its boot sector.
    const std::string why =
        volume->Volume.File.Size == 0 ? "the image is empty"
        : drive.IsDisketteBox && DisketteIsBlank(drive.Box, drive.DisketteInDrive)
            ? "it holds only zeros"
            : error.Message;
    drive.NotReady = DosError{DeviceIoError, "", "the diskette is not formatted: " + why};
    return;
  }
  // Unlike the failures above, a clash with another drive's place is thrown. The check comes
  // before the volume is handed over, so the drive does not keep a volume that is refused.
  CheckPlaceApart(letter, VolumePlace(volume->Volume.File));
  drive.Volume = std::move(volume);
  // A write group open on the drive outlasts a change of diskette, so the volume just loaded has
  // to join it.
  if (drive.WriteGroup)
    drive.Volume->BeginWriteGroup();
}

// Puts diskette number (0: none) of the box in the drive.
void LoadDiskette(char letter, MappedDrive& drive, int number) {
  ForgetDriveState(letter);
  drive.CurrentPath.clear();
  // Must be set before LoadImage, which passes this number to DisketteIsBlank when it explains why
  // an image holds no FAT volume.
  drive.DisketteInDrive = number;
  if (number == 0) {
    TakeOutVolume(drive);
    drive.WholeImagePath.clear();
    drive.NotReady = DosError{DiskNotReadyError, "", "there is no diskette in the drive"};
    return;
  }
  LoadImage(letter, drive, DisketteImagePath(drive.Box, number));
}

std::string LetterPlace(std::string_view operation, char letter) {
  return std::string(operation) + " " + std::string(1, UpperAscii(letter)) + ":";
}

}  // namespace

// Builds the drive completely before InstallDrive, so a throw from any earlier step discards the
// new object and its box without installing it. The helpers therefore get the MappedDrive passed
// in and do not look it up by letter.
void MapDisketteBox(char letter, const std::string& folder) {
  Named(LetterPlace("MapDisketteBox", letter), [&] {
    if (!IsDisketteLetter(letter))
      throw DosError{DeviceUnavailableError, "", "a diskette drive is A: or B:"};
    // Checked before the box is opened, which may make its folder.
    CheckPlaceApart(letter, DisketteBoxPlace(ResolvedHostPath(folder), nullptr));
    auto drive = std::make_unique<MappedDrive>();
    drive->IsDisketteBox = true;
    drive->Box = OpenDisketteBox(folder, DriveWritingEnabled());
    // Again with its images, which may lie elsewhere under other names.
    CheckPlaceApart(letter, DisketteBoxPlace(drive->Box.HostFolder, &drive->Box));
    drive->Origin = DriveOrigin{DriveKind::DisketteBox, AbsoluteHostPath(folder), 0};
    // The count is also the number of the last image, so a box of three starts with diskette 3 in
    // the drive, and an empty box passes 0, which means no diskette.
    LoadDiskette(letter, *drive, drive->Box.Count);
    InstallDrive(UpperAscii(letter), std::move(drive));
  });
}

bool IsDisketteDrive(char letter) {
  return DriveIsMapped(letter) && DriveOf(letter).IsDisketteBox;
}

bool DriveIsDiskette(char letter) {
  if (!DriveIsMapped(letter))
    return false;
  const MappedDrive& drive = DriveOf(letter);
  if (drive.IsDisketteBox)
    return true;
  // Without a box, only A: or B: mapped to something other than a folder or a partition can still
  // pass; the volume's size then decides.
  if (!IsDisketteLetter(letter) || drive.Origin.Kind == DriveKind::Folder ||
      drive.Origin.Partition != 0) {
    return false;
  }
  const auto* volume = dynamic_cast<const FatDrive*>(drive.Volume.get());
  // The cast also gives null when the drive has no volume, so a plain image that is not formatted
  // does not count as a diskette.
  if (volume == nullptr || volume->Volume.File.BaseOffset != 0)
    return false;
  for (const DisketteGeometry& geometry : DisketteGeometries()) {
    // The size must match exactly: 2880 sectors * 512 = 1474560 bytes is a 1.44 MB diskette, while
    // an image one sector longer is a fixed disk.
    if (volume->Volume.File.Size == std::uint64_t{geometry.Sectors} * 512)
      return true;
  }
  return false;
}

void CheckDisketteBoxWritable(char letter) {
  Named(LetterPlace("CheckDisketteBoxWritable", letter), [&] {
    const MappedDrive& drive = DisketteDrive(letter);
    if (!drive.Box.Writable)
      throw DosError{PermissionDeniedError, "", WriteProtectedBoxText(drive.Box)};
  });
}

int DisketteCount(char letter) {
  return Named(LetterPlace("DisketteCount", letter),
               [&] { return DisketteDrive(letter).Box.Count; });
}

std::string DisketteImageName(char letter, int number) {
  return Named(LetterPlace("DisketteImageName", letter), [&] {
    // Called only for its check that the letter is a box's drive. The number is not compared with
    // the box's count, so the name of an image not yet made can be asked for.
    DisketteDrive(letter);
    return DisketteImageFileName(number);
  });
}

std::string DisketteImagePath(char letter, int number) {
  return Named(LetterPlace("DisketteImagePath", letter),
               [&] { return DisketteImagePath(DisketteDrive(letter).Box, number); });
}

std::string DisketteNote(char letter, int number) {
  return Named(LetterPlace("DisketteNote", letter), [&] {
    const MappedDrive& drive = DisketteDrive(letter);
    // Reading a note for a number outside the box gives an empty text, whereas SetDisketteNote
    // throws error 5 for the same number.
    if (number < 1 || number > drive.Box.Count)
      return std::string();
    return ReadDisketteNote(drive.Box, number);
  });
}

bool SetDisketteNote(char letter, int number, const std::string& note) {
  return Named(LetterPlace("SetDisketteNote", letter), [&] {
    const MappedDrive& drive = DisketteDrive(letter);
    if (!DriveWritingEnabled())
      throw DosError{PermissionDeniedError, "", "the drives are read-only"};
    if (number < 1 || number > drive.Box.Count)
      throw DosError{IllegalFunctionCallError, "",
                     "the box has no diskette " + std::to_string(number)};
    // A write-protected box or a note over the size limit gives false here, not an error.
    return WriteDisketteNote(drive.Box, number, note);
  });
}

int DisketteInDrive(char letter) {
  return Named(LetterPlace("DisketteInDrive", letter),
               [&] { return DisketteDrive(letter).DisketteInDrive; });
}

void InsertDiskette(char letter, int number) {
  Named(LetterPlace("InsertDiskette", letter), [&] {
    MappedDrive& drive = DisketteDrive(letter);
    if (number < 1 || number > drive.Box.Count)
      throw DosError{IllegalFunctionCallError, "",
                     "the box has no diskette " + std::to_string(number)};
    // Has to come before LoadDiskette, which takes the old volume out at once.
    CheckNoOpenFiles(drive);
    LoadDiskette(letter, drive, number);
  });
}

// The checks all precede AddBlankDiskette, so a refusal for open files or a write-protected box
// leaves no new image behind.
int InsertNewDiskette(char letter) {
  return Named(LetterPlace("InsertNewDiskette", letter), [&] {
    MappedDrive& drive = DisketteDrive(letter);
    if (!DriveWritingEnabled())
      throw DosError{PermissionDeniedError, "", "the drives are read-only"};
    CheckNoOpenFiles(drive);
    if (!drive.Box.Writable)
      throw DosError{PermissionDeniedError, "", WriteProtectedBoxText(drive.Box)};
    // A blank last image (one whose formatting was stopped before it wrote
    // anything) is the new diskette; it stays last, so a set on it starts
    // after every other.
    const int last = drive.Box.Count;
    // With three images, the result is 3 when the third holds only zeros, otherwise image 4 is
    // made. The test for a count above 0 keeps an empty box from asking about image 0.
    const int number =
        last > 0 && DisketteIsBlank(drive.Box, last) ? last : AddBlankDiskette(drive.Box);
    LoadDiskette(letter, drive, number);
    return number;
  });
}

// Makes the same choice as InsertNewDiskette but creates nothing; the two conditions must stay
// alike, or the number foretold differs from the one taken.
int NewDisketteNumber(char letter) {
  return Named(LetterPlace("NewDisketteNumber", letter), [&] {
    const DisketteBox& box = DisketteDrive(letter).Box;
    return box.Count > 0 && DisketteIsBlank(box, box.Count) ? box.Count : box.Count + 1;
  });
}

void TakeBackNewDiskette(char letter) {
  Named(LetterPlace("TakeBackNewDiskette", letter), [&] {
    MappedDrive& drive = DisketteDrive(letter);
    // A loaded volume means the diskette is formatted and may hold data, so it is kept. Only the
    // last image may go, since a hole in the numbers would make OpenDisketteBox refuse the box.
    if (!drive.Box.Writable || drive.DisketteInDrive == 0 ||
        drive.DisketteInDrive != drive.Box.Count || drive.Volume) {
      return;
    }
    CheckNoOpenFiles(drive);
    // The drive is emptied before the image is removed, so it never names a diskette the box no
    // longer has. If the removal fails, the drive stays empty and the image stays in the box.
    LoadDiskette(letter, drive, 0);
    RemoveLastDiskette(drive.Box);
  });
}

void EjectDiskette(char letter) {
  Named(LetterPlace("EjectDiskette", letter), [&] {
    MappedDrive& drive = DisketteDrive(letter);
    CheckNoOpenFiles(drive);
    LoadDiskette(letter, drive, 0);
  });
}

bool DriveIsFormatted(char letter) {
  return Named(LetterPlace("DriveIsFormatted", letter), [&] {
    MappedDrive& drive = DriveOf(letter);
    if (drive.Volume)
      return true;
    if (drive.NotReady.Number == DiskNotReadyError)
      throw DosError{drive.NotReady};
    return false;
  });
}

// Size, label, open files and write protection are all checked before the old volume is taken out,
// so a refused call leaves the diskette in the drive as it was.
void FormatDrive(char letter, int sizeKb, std::string_view labelText) {
  Named(LetterPlace("FormatDrive", letter), [&] {
    if (!IsDisketteLetter(letter))
      throw DosError{PermissionDeniedError, "", "only a diskette can be formatted"};
    MappedDrive& drive = DriveOf(letter);
    if (!DriveWritingEnabled())
      throw DosError{PermissionDeniedError, "", "the drives are read-only"};
    const DisketteGeometry* geometry = DisketteGeometryOf(sizeKb);
    if (geometry == nullptr)
      throw DosError{IllegalFunctionCallError, "",
                     "no diskette holds " + std::to_string(sizeKb) + " KB"};
    std::optional<PaddedName> label;
    // An empty text leaves the optional unset, which formats without a label; a text that
    // LabelFormOf rejects ends the call.
    if (!labelText.empty()) {
      label.emplace();
      if (!LabelFormOf(labelText, *label))
        RaiseDosError(BadFileNameError, "");
    }
    CheckNoOpenFiles(drive);
    // The error stored when the drive was emptied is thrown as it stands, so the caller gets 71
    // and not a complaint about the image path.
    if (drive.IsDisketteBox && drive.DisketteInDrive == 0)
      throw DosError{drive.NotReady};
    const std::string path = drive.WholeImagePath;
    if (path.empty())
      throw DosError{PermissionDeniedError, "", "only a diskette image can be formatted"};
    if (drive.IsDisketteBox && !drive.Box.Writable)
      throw DosError{PermissionDeniedError, "", WriteProtectedBoxText(drive.Box)};

    // The image is opened for formatting while the drive still has it open,
    // and kept open until the drive has it again, so that its lock is never
    // let go meanwhile.
    VolumeFile file;
    OpenVolumeFile(file, path, true);
    if (!file.Writable)
      throw DosError{PermissionDeniedError, "", "the diskette is write-protected"};
    TakeOutVolume(drive);
    ForgetDriveState(letter);
    drive.CurrentPath.clear();
    // Set before the formatting starts: if that throws, the drive has no volume and reports 57,
    // the state in which TakeBackNewDiskette can remove the image.
    drive.NotReady = DosError{DeviceIoError, "", "the diskette is not formatted"};
    int month = 1, day = 1, year = 1980;
    // The date text is read as month, day, year, so "01-31-1995" gives 1, 31 and 1995. A part that
    // cannot be read keeps its starting value, from January 1, 1980.
    std::sscanf(ReadDosDateText().c_str(), "%d-%d-%d", &month, &day, &year);
    const TimeOfDay time = ReadTimeOfDay();
    const std::uint32_t serial = DisketteSerialNumber(year, month, day, time.Hours, time.Minutes,
                                                      time.Seconds, time.Hundredths);
    FormatDisketteImage(file, *geometry, label, serial, CurrentDosStamp());
    // Opens the new volume by the same path as any other image, which also replaces the "not
    // formatted" state above. The local file stays open until this returns.
    LoadImage(letter, drive, path);
  });
}

}  // namespace stashfix::drives
