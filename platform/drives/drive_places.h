// Where the mapped drives lie on the host, and the one rule that keeps them
// apart from each other and from the outputs of the run: no two of them may
// take the same host place as their own where either may write it.
//
// What each takes as its own:
//   a folder drive   the tree of its folder;
//   a diskette box   the tree of its folder, and each of its images under
//                    any name (a hard link elsewhere);
//   a volume         the bytes of its file or device, from its base offset
//                    on for its size (a box's diskette in the drive is one of
//                    the box's images);
//   an output        the bytes of its file, and its name in the folder that
//                    holds it.
// Two places meet where one tree is, holds or lies in the other, a volume or
// an output's name lies in a box's or folder drive's tree or is one of a
// box's images, or two volumes (or a volume and an output) share bytes of
// one file. A folder drive's tree is made of names: a volume image in it is
// one of its files, which the folder drive reads and sees change as any
// other host file, and the two do not meet. A meeting is refused when either
// side may be written; a diskette box always may (BACKUP writes into it
// whichever program maps it), and an output always is.
//
// Why: two drives keeping their own listings of one volume, or of one tree,
// would write over each other or miss each other's changes; a folder drive
// round a box would back up the box's own images, and restore over them;
// and Stashfix never writes to a drive it maps.
#pragma once

#include <string>

#include "platform/core/drive_volume.h"
#include "platform/core/file_type.h"
#include "platform/core/namespaces.h"
#include "platform/drives/diskette_box.h"
#include "platform/fat/volume_file.h"

namespace stashfix::drives {

// What a refusal that concerns a diskette box ends with.
constexpr const char* BoxApartText = "a diskette box shares its folder with no other drive";

enum class HostPlaceKind {
  Folder,       // a folder drive
  DisketteBox,  // a box, before it is opened (its folder alone) or after
  Volume,       // a volume image, a partition or a device
  OutputFile,   // an output of the run, by its file
  OutputName,   // an output of the run, by its name
};

// One place a drive or an output takes up on the host. The pointers are
// the drive's own and must outlive the place.
struct HostPlace {
  HostPlaceKind Kind = HostPlaceKind::Folder;
  std::string Folder;                // resolved; of a folder drive or a box
  const DisketteBox* Box = nullptr;  // of an opened box
  const VolumeFile* File = nullptr;  // of a volume
  FileFacts Facts;                   // of an output's file
  std::string Path;                  // resolved; of an output's name
  bool Writable = false;
};

HostPlace FolderDrivePlace(const DriveVolume& folder);
// The box in folder (resolved), before it is opened (box null: its folder
// alone), or once it is.
HostPlace DisketteBoxPlace(const std::string& folder, const DisketteBox* box);
HostPlace VolumePlace(const VolumeFile& file);
HostPlace OutputFilePlace(const FileFacts& facts);
HostPlace OutputNamePlace(const std::string& path);

// Throws DosError 68 when a drive other than letter takes up a place that
// place meets and either may write it. The Message names the other drive:
// "is mapped as D: already", "is mapped as D: already (/home/ann)" for a
// folder, "lies in the folder of drive C: (/home/ann); a diskette box
// shares its folder with no other drive", and so on.
void CheckPlaceApart(char letter, const HostPlace& place);

// Why an output at that place may not be written: "is the same file as the
// mapped drive /home/ann/c.img, which is never written", "lies in the
// mapped folder /home/ann, which is never written"; "" when it meets no
// mapped drive.
std::string OutputPlaceRefusal(const HostPlace& output);

}  // namespace stashfix::drives
