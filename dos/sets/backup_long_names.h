// The long names of a set's files: a file of our own beside CONTROL.nnn and
// BACKUP.nnn on each diskette, LONGNAME.nnn (hidden), which DOS's RESTORE
// never opens and every reader of the DOS format passes over. It maps the
// path of each directory and file backed up on that diskette that has a
// long name (a FAT volume's VFAT name, a folder drive's host name) to that
// name. The text is lines ended by CR LF: first
//   STASHFIX LONGNAME 1
// then one line a path, the path as CONTROL.nnn names it (cp437, from the
// root, "UTIL\NEWSTU~1\ANNUAL~1.TXT"), a tab, and the long name of its last
// part as bytes, every byte below 0x21, '%' and 0x7F written as %XX:
//   UTIL\NEWSTU~1	New%20Stuff
//   UTIL\NEWSTU~1\ANNUAL~1.TXT	Annual%20Report%202026.txt
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/namespaces.h"

namespace stashfix::dos {

// Path ("UTIL\NEW\A.TXT", upper case as the records have it) to long name.
using BackupLongNames = std::map<std::string, std::string>;

// "LONGNAME.001".
std::string BackupLongNameFileName(int sequence);

// The file's bytes for names.
std::string LongNameFileBytes(const BackupLongNames& names);

// The names a file holds; nothing, with problem saying why, when it is not
// such a file: another first line, a line without its tab, a path that is
// no DOS path, a name that no drive could hold (empty, "." or "..", a '/'
// or a NUL in it, longer than 255 bytes), a path twice, a bad %XX.
std::optional<BackupLongNames> ReadLongNameFile(std::string_view bytes, std::string& problem);

// The path the long name of name in directory ("UTIL\NEW", "" for the
// root) is kept under: "UTIL\NEW\NAME.EXT", or "NAME.EXT" in the root.
std::string LongNamePathOf(std::string_view directory, std::string_view name);

// The bytes the line of one name takes in the file.
std::size_t LongNameLineBytes(const std::string& path, const std::string& name);

}  // namespace stashfix::dos
