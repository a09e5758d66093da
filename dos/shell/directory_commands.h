// The commands that show and change directories and entries: CD (CHDIR),
// DIR and ATTRIB.
#pragma once

#include "dos/shell/command_text.h"
#include "platform/core/namespaces.h"

namespace stashfix::dos {

// CD: without an argument shows the current directory of the current drive
// ("C:\UTIL"), with only a drive ("A:") that drive's; with a path makes it
// that drive's current directory ("Invalid directory" when it is none).
int RunChangeDirectory(const CommandWords& words);

// DIR [drive:][path][pattern] [/S] [/W] [/A[[:]attributes]]: the volume's
// label and serial number, then each entry that matches in disk order (name,
// extension, <DIR> or size, date and time; with /W only the names, five to
// a line, directories in brackets), the count of entries and their bytes,
// and the bytes free. A path that names a directory lists all of it; a
// pattern without an extension stands for all extensions ("DIR README" is
// "DIR README.*"). Without /A hidden and system entries are left out; /A
// alone lists every entry, /A:attributes those that have each attribute
// letter given (D R H S A) and lack each one after a '-' ("/A:H-A"). /S
// lists the matches in every directory below too, one block a directory,
// with the totals at the end. Nothing matching: "File not found", exit
// code 1. A Ctrl+C stops the listing (exit code 1).
int RunDirectory(const CommandWords& words);

// ATTRIB [+R|-R] [+A|-A] [+S|-S] [+H|-H] [[drive:][path]name] [/S]: without
// a change shows the attributes of each matching file, hidden and system
// ones too ("  A  SHR     C:\IO.SYS"); with one sets or clears those bits
// of each, writing that entry alone. A name without '*' or '?' may name a
// directory too; a pattern matches files only. /S does the same in every
// directory below. Nothing matching: "File not found - PATH", exit code 1.
int RunAttributes(const CommandWords& words);

}  // namespace stashfix::dos
