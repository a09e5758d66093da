#include "platform/drives/drive_places.h"

#include <string_view>
#include <vector>

#include "platform/core/ascii_text.h"
#include "platform/core/dos_error.h"
#include "platform/core/dos_names.h"
#include "platform/core/host_paths.h"
#include "platform/drives/dos_drives_internal.h"
#include "platform/fat/fat_files.h"
#include "platform/host/host_folder.h"

namespace stashfix::drives {

namespace {

// How place meets another: is it, holds it or lies in it.
enum class Meeting { Apart, Is, Holds, LiesIn };

bool IsTree(const HostPlace& place) {
  return place.Kind == HostPlaceKind::Folder || place.Kind == HostPlaceKind::DisketteBox;
}

Meeting TreesMeeting(const std::string& folder, const std::string& other) {
  if (folder == other)
    return Meeting::Is;
  if (PathIsInside(other, folder))
    return Meeting::Holds;
  if (PathIsInside(folder, other))
    return Meeting::LiesIn;
  return Meeting::Apart;
}

// A volume's file in the box's tree, or one of its images (the box known
// by its folder alone before it is opened).
bool VolumeInBox(const VolumeFile& file, const HostPlace& box) {
  if (file.Descriptor < 0)
    return false;
  const std::string hostPath = PathOfDescriptor(file.Descriptor);
  return box.Box != nullptr ? BoxHoldsHostFile(*box.Box, hostPath, file.Identity)
                            : PathIsInside(hostPath, box.Folder);
}

bool SameFile(const FileFacts& facts, const VolumeFile& file) {
  return file.Descriptor >= 0 && file.Identity.Device == facts.Device &&
         file.Identity.Inode == facts.Inode;
}

bool SameBytes(const VolumeFile& file, const VolumeFile& other) {
  return SameFile(file.Identity, other) && file.Descriptor >= 0 &&
         other.BaseOffset < file.BaseOffset + file.Size &&
         file.BaseOffset < other.BaseOffset + other.Size;
}

// The one relation of two places (see drive_places.h).
Meeting MeetingOf(const HostPlace& place, const HostPlace& other) {
  using Kind = HostPlaceKind;
  if (IsTree(place) && IsTree(other))
    return TreesMeeting(place.Folder, other.Folder);
  if (place.Kind == Kind::OutputName && IsTree(other))
    return PathIsInside(place.Path, other.Folder) ? Meeting::LiesIn : Meeting::Apart;
  if (place.Kind == Kind::Volume && other.Kind == Kind::DisketteBox)
    return VolumeInBox(*place.File, other) ? Meeting::LiesIn : Meeting::Apart;
  if (place.Kind == Kind::DisketteBox && other.Kind == Kind::Volume)
    return VolumeInBox(*other.File, place) ? Meeting::Holds : Meeting::Apart;
  if (place.Kind == Kind::Volume && other.Kind == Kind::Volume)
    return SameBytes(*place.File, *other.File) ? Meeting::Is : Meeting::Apart;
  if (place.Kind == Kind::OutputFile && other.Kind == Kind::Volume) {
    const bool known =
        place.Facts.Type != FileType::Missing && place.Facts.Type != FileType::Unknown;
    return known && SameFile(place.Facts, *other.File) ? Meeting::Is : Meeting::Apart;
  }
  // A volume and a folder drive's tree; an output and a place of a kind it
  // cannot meet.
  return Meeting::Apart;
}

// The places a mapped drive takes up: a box its tree, then the diskette in
// its drive; a folder drive its tree; a volume its bytes. A drive of
// another kind, or one held in memory, takes none that can meet another.
std::vector<HostPlace> PlacesOfDrive(const MappedDrive& drive) {
  std::vector<HostPlace> places;
  if (drive.IsDisketteBox)
    places.push_back(DisketteBoxPlace(drive.Box.HostFolder, &drive.Box));
  if (!drive.Volume)
    return places;
  if (const auto* volume = dynamic_cast<const FatDrive*>(drive.Volume.get()))
    places.push_back(VolumePlace(volume->Volume.File));
  else if (!FolderDrivePath(*drive.Volume).empty())
    places.push_back(FolderDrivePlace(*drive.Volume));
  return places;
}

// What the refusal of place meeting other, of drive letter, says.
std::string MeetingText(const HostPlace& place, const HostPlace& other, Meeting meeting,
                        char letter) {
  using Kind = HostPlaceKind;
  if (place.Kind == Kind::OutputFile)
    return "is the same file as the mapped drive " + other.File->Path + ", which is never written";
  if (place.Kind == Kind::OutputName)
    return "lies in the mapped folder " + other.Folder + ", which is never written";
  if (place.Kind != Kind::DisketteBox && other.Kind != Kind::DisketteBox) {
    return "is mapped as " + DriveName(letter) + " already" +
           (other.Kind == Kind::Folder ? " (" + other.Folder + ")" : "");
  }
  std::string said = meeting == Meeting::Is      ? "is"
                     : meeting == Meeting::Holds ? "holds"
                                                 : "lies in";
  // A folder drive is the folder of a box; a box is a box.
  if (meeting == Meeting::Is && place.Kind == Kind::Folder)
    said += " the folder of";
  switch (other.Kind) {
    case Kind::DisketteBox:
      said += " the diskette box of " + DriveName(letter) + " (" + other.Folder + ")";
      break;
    case Kind::Folder:
      said += " the folder of drive " + DriveName(letter) + " (" + other.Folder + ")";
      break;
    default:
      said += " the image of drive " + DriveName(letter) + " (" + other.File->Path + ")";
      break;
  }
  return said + "; " + BoxApartText;
}

struct RefusedMeeting {
  std::string Text;  // "" for none
};

// The first mapped drive other than letter (A: to Z:) whose place meets
// place where either may be written, said as MeetingText says it.
RefusedMeeting FirstRefusedMeeting(char letter, const HostPlace& place) {
  for (char other = 'A'; other <= 'Z'; ++other) {
    const MappedDrive* drive = MappedDriveAt(other);
    if (drive == nullptr || other == UpperAscii(letter))
      continue;
    for (const HostPlace& taken : PlacesOfDrive(*drive)) {
      const Meeting meeting = MeetingOf(place, taken);
      if (meeting != Meeting::Apart && (place.Writable || taken.Writable))
        return RefusedMeeting{MeetingText(place, taken, meeting, other)};
    }
  }
  return RefusedMeeting{};
}

}  // namespace

HostPlace FolderDrivePlace(const DriveVolume& folder) {
  HostPlace place;
  place.Kind = HostPlaceKind::Folder;
  place.Folder = FolderDrivePath(folder);
  place.Writable = folder.Writable();
  return place;
}

HostPlace DisketteBoxPlace(const std::string& folder, const DisketteBox* box) {
  HostPlace place;
  place.Kind = HostPlaceKind::DisketteBox;
  place.Folder = folder;
  place.Box = box;
  // BACKUP writes into a box, whichever program maps it.
  place.Writable = true;
  return place;
}

HostPlace VolumePlace(const VolumeFile& file) {
  HostPlace place;
  place.Kind = HostPlaceKind::Volume;
  place.File = &file;
  place.Writable = file.Writable;
  return place;
}

HostPlace OutputFilePlace(const FileFacts& facts) {
  HostPlace place;
  place.Kind = HostPlaceKind::OutputFile;
  place.Facts = facts;
  place.Writable = true;
  return place;
}

HostPlace OutputNamePlace(const std::string& path) {
  HostPlace place;
  place.Kind = HostPlaceKind::OutputName;
  place.Path = ResolvedHostPath(path);
  place.Writable = true;
  return place;
}

void CheckPlaceApart(char letter, const HostPlace& place) {
  if (RefusedMeeting refused = FirstRefusedMeeting(letter, place); !refused.Text.empty())
    throw DosError{DeviceUnavailableError, "", std::move(refused.Text)};
}

std::string OutputPlaceRefusal(const HostPlace& output) {
  return FirstRefusedMeeting(0, output).Text;
}

}  // namespace stashfix::drives
