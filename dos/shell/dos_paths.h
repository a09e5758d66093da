// Paths as the commands of our DOS take them: made whole with their drive
// and the drive's current directory, joined and split again.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/namespaces.h"

namespace stashfix::dos {

// The full path that path names, as DOS shows it ("C:\UTIL\NEW" for "new"
// when C:\UTIL is current; "C:\" for the root): the drive given or the
// current one, the names from the drive's current directory unless path
// starts at the root, "." and ".." resolved, letters upper-cased. Nothing
// is looked up but the drive's current directory. Throws DosError 68 for a
// drive that is not mapped, 76 for a ".." above the root.
std::string FullPathOf(std::string_view path);

// directory and name as one path: "C:\" and "A.TXT" give "C:\A.TXT",
// "C:\UTIL" and "A.TXT" give "C:\UTIL\A.TXT".
std::string JoinedPath(std::string_view directory, std::string_view name);

// The directory of a full path ("C:\UTIL" of "C:\UTIL\A.TXT", "C:\" of
// "C:\A.TXT") and its last name ("A.TXT"; "" for a root).
std::string DirectoryPartOf(std::string_view fullPath);
std::string LastNameOf(std::string_view fullPath);

// True when a name holds '*' or '?'.
bool HasWildcards(std::string_view name);
// True for a pattern DOS can match: name characters and wildcards, one '.'
// at most.
bool IsValidPattern(std::string_view pattern);

}  // namespace stashfix::dos
