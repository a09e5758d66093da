// What BACKUP backs up: the source as typed ("C:\UTIL\NEW\*.*", "C:\",
// "C:", "UTIL", "*.TXT") made a drive, a directory and a pattern, and the
// files found there (and, with /S, below, depth first) that pass the
// switches: /M the archive bit set, /D and /T changed on or after a moment.
// Hidden, system and read-only files are found too; the system files of the
// root (IO.SYS, MSDOS.SYS, IBMBIO.COM, IBMDOS.COM, COMMAND.COM) are not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/dos_date_time.h"
#include "platform/core/namespaces.h"

namespace stashfix::dos {

struct BackupSource {
  char Letter = 0;
  std::string
      Directory;  // as stored, without drive and leading backslash: "UTIL\NEW", "" for the root
  std::string Pattern;  // "*.*", "A*.TXT"
};

// Why a source cannot be used.
enum class SourceProblem {
  None,
  InvalidDrive,  // no such drive is mapped
  InvalidPath,   // a directory on the way is missing, or the text is no path
};

// Makes the source of the text, against the drive's current directory. A
// last name that is a directory is that directory with "*.*"; any other is
// the pattern. The drive's own errors (not ready, damaged) as DosError.
SourceProblem ResolveBackupSource(std::string_view text, BackupSource& source);

struct SourceFile {
  std::string Directory;  // as BackupSource's
  std::string Name;       // "NAME.EXT" as find first returns it
  std::uint8_t Attributes = 0;
  std::uint32_t Size = 0;
  DosStamp Stamp;
};

struct SourceFilter {
  bool Subdirectories = false;  // /S
  bool ArchiveOnly = false;     // /M
  std::optional<DosStamp>
      ChangedSince;      // /D and /T: the date and time the file's must not be before
  std::string Excluded;  // a file's DOS path left out ("C:\BACKUP.LOG"), or ""
};

// A directory that could not be read, and why.
struct UnreadDirectory {
  std::string Directory;
  std::string Message;
};

struct SourceFiles {
  std::vector<SourceFile> Files;
  std::vector<UnreadDirectory> Unread;
};

// The files to back up, in the order DOS finds them: a directory's files,
// then each subdirectory in turn. A directory that cannot be read, or whose
// path is too long for a set's directory block, is noted and passed by.
SourceFiles FindSourceFiles(const BackupSource& source, const SourceFilter& filter);

// "C:\UTIL\NEW\A.TXT": the path the DOS services take.
std::string SourcePathOf(char letter, const SourceFile& file);
// "\UTIL\NEW\A.TXT": the path BACKUP shows and logs.
std::string ShownPathOf(const SourceFile& file);
// "C:\UTIL" for a directory ("" the root): the path the DOS services take.
std::string DirectoryPathOf(char letter, std::string_view directory);

}  // namespace stashfix::dos
