// What one diskette of a backup set holds, read from the drive through the
// DOS file services: which diskette of its set it is, and the parts of the
// files backed up on it, each checked against the data it points at. Both
// forms are read: CONTROL.nnn with BACKUP.nnn, and the older BACKUPID.@@@
// with one file a piece, each behind a header of its own. A diskette keeps
// its set in its root; a fixed disk (a folder, a partition, a hard-disk
// image: any drive that is no diskette) in its directory \BACKUP, as DOS 3.3
// and later keep one there, and a set an earlier BACKUP left in the root of
// a fixed disk whose \BACKUP holds none is read there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/sets/backup_long_names.h"
#include "platform/core/dos_date_time.h"
#include "platform/core/namespaces.h"

namespace stashfix::dos {

// The directory of a fixed disk that holds its backup set.
constexpr std::string_view FixedDiskSetDirectory = "BACKUP";

// Where the drive keeps a backup set, with its backslash: "A:\\" for a
// diskette, "C:\\BACKUP\\" for a fixed disk (DriveIsDiskette).
std::string BackupSetFolder(char letter);

enum class BackupForm {
  None,       // no set's files where the drive keeps one (or no formatted diskette)
  Control,    // CONTROL.nnn and BACKUP.nnn
  OlderForm,  // BACKUPID.@@@
};

// Which diskette of a set the drive holds, as far as its place for a set and the first
// bytes of its CONTROL or BACKUPID file say.
struct BackupDisketteIdentity {
  BackupForm Form = BackupForm::None;
  int Sequence = 0;  // from 1; 0 when the header cannot be read
  bool LastDiskette = false;
  bool HeaderDamaged = false;  // a set's file is there, but its header cannot be read
  // What is wrong, when the drive cannot be read ("the diskette is not
  // formatted (not a FAT volume: too short)") or the header is damaged
  // ("CONTROL.001 says it is diskette 2"); "" for a diskette read as it is.
  std::string Problem;
};
// Never throws for what the diskette holds: no diskette, an unformatted or
// unreadable one, or one without a set is Form None.
BackupDisketteIdentity IdentifyBackupDiskette(char letter);

// One part of a file backed up: the whole file, or one of the pieces it was
// split into across diskettes.
struct BackedUpPart {
  std::string Directory;  // "UTIL\NEW", "" for the root
  std::string Name;       // "NAME.EXT"
  bool LastPart = true;
  bool BackedUp = true;        // the writer marked it backed up successfully
  bool SizeKnown = true;       // the older form does not keep the whole size
  std::uint32_t FileSize = 0;  // of the whole file
  int Part = 1;                // from 1 (the older form: its header's piece byte)
  bool MayStartFile = true;    // a first part (the older form cannot always tell)
  std::string DataPath;        // "A:\BACKUP.001", "A:\A.TXT"
  std::uint32_t Offset = 0;    // of this part's bytes in DataPath
  std::uint32_t Length = 0;
  std::uint8_t Attributes = 0;  // as backed up
  DosStamp Stamp;
};

struct BackupDiskette {
  BackupForm Form = BackupForm::None;
  int Sequence = 0;
  bool LastDiskette = false;
  // The day of the backup: of the CONTROL file's entry, or BACKUPID's fields.
  int Year = 0;
  int Month = 0;
  int Day = 0;
  // The time of day of the CONTROL file's entry (the older form keeps none).
  bool TimeKnown = false;
  int Hours = 0;
  int Minutes = 0;
  std::vector<BackedUpPart> Parts;  // in the order of the diskette
  // The long names of LONGNAME.nnn (backup_long_names.h) for the files
  // whose first part is on this diskette and their directories; none when
  // it has no such file, or (LongNamesProblem says why) one that cannot be
  // read, which takes nothing else from the diskette.
  BackupLongNames LongNames;
  std::string LongNamesProblem;
};

// Reads the set's diskette in the drive (letter). Throws DosError 57 of kind
// DamagedBackupSet (RaiseDamagedBackupSet) when its files do not hold what the
// format says (a damaged CONTROL, a part past the end of its data, a piece
// without its header, a name that is no DOS name), and the drive's errors
// when it cannot be read. A diskette with no set gives Form None.
BackupDiskette ReadBackupDiskette(char letter);

// "\UTIL\A.TXT": where the part's file goes, from the root.
std::string BackedUpPathOf(const BackedUpPart& part);

}  // namespace stashfix::dos
