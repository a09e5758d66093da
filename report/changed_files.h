// The files of a directory that require backup (an attribute byte of
// exactly 0x20), as the report for scripts lists them with --report-files:
// name, size, date and time, and the long name and the path by which Linux
// reaches the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/dos_date_time.h"
#include "platform/core/namespaces.h"

namespace stashfix::report {

struct ChangedFile {
  std::string Name;  // "LETTER.DOC" as find first returns it, cp437
  std::uint32_t Size = 0;
  DosStamp Stamp;
  // The long name (a FAT volume's VFAT name, UTF-8; a folder's host name,
  // its bytes), or nothing when the file has none.
  std::optional<std::string> LongName;
  // The path from the drive's root by which Linux reaches the file (in a
  // folder drive, or a FAT volume mounted): each directory's and the file's
  // long name where it has one, else its DOS name as UTF-8, joined by '/'
  // ("WORK/Letter to Ann.doc").
  std::string LongPath;
};

// The changed files held directly by the directory at path ("C:\WORK", or
// the root "C:\"), in listing order. Throws DosError as the drive does.
std::vector<ChangedFile> ListChangedFiles(const std::string& path);

// "1993-03-05" and "14:07:08": the entry's date and time as they stand.
std::string ChangedFileDateText(DosStamp stamp);
std::string ChangedFileTimeText(DosStamp stamp);

}  // namespace stashfix::report
