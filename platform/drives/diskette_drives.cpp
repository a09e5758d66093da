#include "platform/drives/diskette_drives.h"

#include <cstdio>
#include <optional>

#include "platform/core/clock.h"
#include "platform/core/dos_names.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_drives_internal.h"
#include "platform/fat/diskette_format.h"
#include "platform/fat/fat_files.h"

namespace {

bool IsDisketteLetter(char letter) {
  const char upper = UpperAscii(letter);
  return upper == 'A' || upper == 'B';
}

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
// volume is an unformatted diskette. Throws DosError 68 when the image is
// mapped as another drive.
void LoadImage(char letter, MappedDrive& drive, const std::string& path) {
  TakeOutVolume(drive);
  drive.WholeImagePath = path;
  auto volume = std::make_unique<FatDrive>();
  try {
    OpenVolumeFile(volume->Volume.File, path, DriveWritingEnabled());
  } catch (const DosError& error) {
    drive.NotReady = DosError{DiskNotReadyError, "", path + ": " + error.Message};
    return;
  }
  try {
    OpenFatDrive(*volume);
  } catch (const DosError&) {
    drive.NotReady = DosError{DeviceIoError, "", "the diskette is not formatted"};
    return;
  }
  CheckNotMappedElsewhere(letter, volume->Volume.File);
  drive.Volume = std::move(volume);
  if (drive.WriteGroup)
    drive.Volume->BeginWriteGroup();
}

// Puts diskette number (0: none) of the box in the drive.
void LoadDiskette(char letter, MappedDrive& drive, int number) {
  ForgetDriveState(letter);
  drive.CurrentPath.clear();
  drive.DisketteInDrive = number;
  if (number == 0) {
    TakeOutVolume(drive);
    drive.WholeImagePath.clear();
    drive.NotReady = DosError{DiskNotReadyError, "", "there is no diskette in the drive"};
    return;
  }
  LoadImage(letter, drive, DisketteImagePath(drive.Box, number));
}

template <typename Service>
auto Named(const std::string& place, Service service) {
  try {
    return service();
  } catch (DosError& error) {
    NamePlace(error, place);
    throw;
  }
}

std::string LetterPlace(std::string_view operation, char letter) {
  return std::string(operation) + " " + std::string(1, UpperAscii(letter)) + ":";
}

}  // namespace

void MapDisketteBox(char letter, const std::string& folder) {
  Named(LetterPlace("MapDisketteBox", letter), [&] {
    if (!IsDisketteLetter(letter))
      throw DosError{DeviceUnavailableError, "", "a diskette drive is A: or B:"};
    auto drive = std::make_unique<MappedDrive>();
    drive->IsDisketteBox = true;
    drive->Box = OpenDisketteBox(folder, DriveWritingEnabled());
    drive->Origin = DriveOrigin{DriveKind::DisketteBox, AbsoluteHostPath(folder), 0};
    LoadDiskette(letter, *drive, drive->Box.Count);
    InstallDrive(UpperAscii(letter), std::move(drive));
  });
}

bool IsDisketteDrive(char letter) {
  return DriveIsMapped(letter) && DriveOf(letter).IsDisketteBox;
}

int DisketteCount(char letter) {
  return Named(LetterPlace("DisketteCount", letter),
               [&] { return DisketteDrive(letter).Box.Count; });
}

std::string DisketteImageName(char letter, int number) {
  return Named(LetterPlace("DisketteImageName", letter), [&] {
    DisketteDrive(letter);
    return DisketteImageFileName(number);
  });
}

std::string DisketteImagePath(char letter, int number) {
  return Named(LetterPlace("DisketteImagePath", letter),
               [&] { return DisketteImagePath(DisketteDrive(letter).Box, number); });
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
    CheckNoOpenFiles(drive);
    LoadDiskette(letter, drive, number);
  });
}

int InsertNewDiskette(char letter) {
  return Named(LetterPlace("InsertNewDiskette", letter), [&] {
    MappedDrive& drive = DisketteDrive(letter);
    if (!DriveWritingEnabled())
      throw DosError{PermissionDeniedError, "", "the drives are read-only"};
    CheckNoOpenFiles(drive);
    const int number = AddBlankDiskette(drive.Box);
    LoadDiskette(letter, drive, number);
    return number;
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
    if (!labelText.empty()) {
      label.emplace();
      if (!LabelFormOf(labelText, *label))
        RaiseDosError(BadFileNameError, "");
    }
    CheckNoOpenFiles(drive);
    if (drive.IsDisketteBox && drive.DisketteInDrive == 0)
      throw DosError{drive.NotReady};
    const std::string path = drive.WholeImagePath;
    if (path.empty())
      throw DosError{PermissionDeniedError, "", "only a diskette image can be formatted"};

    TakeOutVolume(drive);
    ForgetDriveState(letter);
    drive.CurrentPath.clear();
    drive.NotReady = DosError{DeviceIoError, "", "the diskette is not formatted"};
    {
      VolumeFile file;
      OpenVolumeFile(file, path, true);
      if (!file.Writable)
        throw DosError{PermissionDeniedError, "", "the diskette is write-protected"};
      int month = 1, day = 1, year = 1980;
      std::sscanf(ReadDosDateText().c_str(), "%d-%d-%d", &month, &day, &year);
      const TimeOfDay time = ReadTimeOfDay();
      const std::uint32_t serial = DisketteSerialNumber(year, month, day, time.Hours, time.Minutes,
                                                        time.Seconds, time.Hundredths);
      FormatDisketteImage(file, *geometry, label, serial, CurrentDosStamp());
    }
    LoadImage(letter, drive, path);
  });
}
