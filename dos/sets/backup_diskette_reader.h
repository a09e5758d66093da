// What one diskette of a backup set holds, read from the root of a drive
// through the DOS file services: which diskette of its set it is, and the
// parts of the files backed up on it, each checked against the data it
// points at. Both forms are read: CONTROL.nnn with BACKUP.nnn, and the
// older BACKUPID.@@@ with one file a piece, each behind a header of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/dos_date_time.h"

enum class BackupForm {
  None,       // no set's files in the root (or no formatted diskette)
  Control,    // CONTROL.nnn and BACKUP.nnn
  OlderForm,  // BACKUPID.@@@
};

// Which diskette of a set the drive holds, as far as its root and the first
// bytes of its CONTROL or BACKUPID file say.
struct BackupDisketteIdentity {
  BackupForm Form = BackupForm::None;
  int Sequence = 0;  // from 1; 0 when the header cannot be read
  bool LastDiskette = false;
  bool HeaderDamaged = false;  // a set's file is there, but its header cannot be read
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
};

// Reads the set's diskette in the drive (letter). Throws DosError 57 whose
// Message begins "damaged backup set" when its files do not hold what the
// format says (a damaged CONTROL, a part past the end of its data, a piece
// without its header, a name that is no DOS name), and the drive's errors
// when it cannot be read. A diskette with no set gives Form None.
BackupDiskette ReadBackupDiskette(char letter);

// "\UTIL\A.TXT": where the part's file goes, from the root.
std::string BackedUpPathOf(const BackedUpPart& part);
