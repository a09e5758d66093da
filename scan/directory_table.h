// The directory table: every mapped directory of the drive, grouped in
// branches under the first-level directories, and the list of directories
// that require backup. Paths are full cp437 paths with drive; only the root
// keeps its trailing backslash. Lists are indexed from 1 as the program
// counts them (entry 0 is unused).
//
// A directory below the first level is stored once, as its parent and its
// name, with what opens it on the drive, and the lists of branches and of
// directories requiring backup hold the numbers of the directories stored:
// a deep tree costs no more memory than a wide one. A list gives each
// entry's path text when it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/dos_error.h"
#include "platform/core/namespaces.h"
#include "platform/drives/dos_drives.h"
#include "scan/scan_values.h"

namespace stashfix::scan {

// The path of a stored directory. The text stays until the next call; paths
// asked for one after another cost only the names in which they differ.
const std::string& DirectoryPathText(DirectoryNumber number);
// The length of a stored directory's path, or any length above limit when
// it is longer than limit: found without making the text.
std::size_t DirectoryPathLengthUpTo(DirectoryNumber number, std::size_t limit);
// Stores a directory by its whole path.
DirectoryNumber StoreDirectoryPath(std::string_view path);
// What the walk learnt for the search while it listed a directory: whether
// it directly holds a file whose attribute byte is exactly 0x20, and whether
// every path of a file in it fits the progress row's cleared width.
void NoteSearchFacts(DirectoryNumber number, bool holdsChangedFile, bool filesFitTheRow);
bool HoldsChangedFile(DirectoryNumber number);
bool FilesFitTheRow(DirectoryNumber number);

// What opens a stored directory on the mapped drive: nothing for one stored
// by its whole path (a first-level directory, one whose name or depth does
// not fit beside its parent's number), which is opened by its path.
std::optional<DirectoryKey> KeyOfDirectory(DirectoryNumber number);
// The key on the drive of a directory stored by its whole path, once it was
// opened by its path: what opens its subdirectories with it.
void NoteDirectoryKey(DirectoryNumber number, std::uint32_t key);

// Opens the stored directory on the mapped drive: by its key, or by its path
// (noting the key it has). Throws DosError as OpenDirectory and
// OpenDirectoryAt do, with no place named.
DirectoryHandle OpenStoredDirectory(DirectoryNumber number);
// Names the place of an error of a search of the stored directory as the
// search by path names it: operation, the directory's path, a backslash and
// pattern ("FindFirstEntry C:\UTIL\*.*"), unless it has a place.
void NameSearchPlace(DosError& error, std::string_view operation, DirectoryNumber number,
                     std::string_view pattern);

// Sizes FirstLevelList, BranchTable and BranchSize from FirstLevelCount,
// copies the first level over, clears FirstLevelBuffer, MappedCount = FirstLevelCount.
void PrepareBranchTable();

// Stores path in the next slot of branch k (growing the branch past 20 slots
// when needed) and counts it in BranchSize and MappedCount.
void AddToBranch(int branch, const std::string& path);
// The same for the directory called name in the directory of slot
// parentSlot of the branch, opened by key: its path is that one's, a
// backslash and name.
void AddSubdirectory(int branch, int parentSlot, std::string_view name, const DirectoryKey& key);

}  // namespace stashfix::scan
