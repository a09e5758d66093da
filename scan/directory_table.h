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

namespace stashfix::scan {

// The position of entry `number` in one of these lists (their counts are
// int, as the program counts them).
constexpr std::size_t ListIndex(int number) {
  return static_cast<std::size_t>(number);
}

// The first sizes of the first level and of a branch; both grow when a drive
// holds more, so that no directory is left out.
constexpr int FirstLevelCapacity = 500;  // root included
constexpr int BranchCapacity = 20;       // head and 19 below it

// A directory stored in the table, by its number from 1; 0 stands for no
// directory, an empty text.
using DirectoryNumber = std::uint32_t;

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

// A list of directories of the table by number, indexed from 1 as the
// program counts (entry 0 unused); 0 is an empty entry. An entry reads as
// its path text; a text put into it is stored as a directory of its own.
class PathList {
 public:
  PathList() = default;
  explicit PathList(std::size_t count) : numbers_(count, 0) {}

  std::size_t Size() const { return numbers_.size(); }
  // count empty entries in place of what the list held.
  void Clear(std::size_t count = 0) { numbers_.assign(count, 0); }
  // Grows (with empty entries) or shrinks to count entries.
  void Resize(std::size_t count) { numbers_.resize(count, 0); }

  // The path text of the entry at index ("" for an empty entry).
  std::string PathAt(std::size_t index) const;
  // The path texts of every entry, entry 0 included.
  std::vector<std::string> Paths() const;
  void SetPath(std::size_t index, std::string_view path);
  void AppendPath(std::string_view path);

  DirectoryNumber NumberAt(std::size_t index) const { return numbers_[index]; }
  void SetNumber(std::size_t index, DirectoryNumber number) { numbers_[index] = number; }

 private:
  std::vector<DirectoryNumber> numbers_;
};

// Counts are 32-bit so that they never wrap on a large volume.
extern std::vector<std::string> FirstLevelBuffer;  // 1..500 and more, exists from program start
extern int FirstLevelCount;                        // entries used, root included
extern std::vector<std::string> FirstLevelList;    // 1..FirstLevelCount
// BranchTable[k].PathAt(j): slot j (1 = head) of branch k (1 = root, never expanded).
extern std::vector<PathList> BranchTable;
extern std::vector<int> BranchSize;  // 1..FirstLevelCount: directories below each head
extern int MappedCount;              // every mapped directory once, root included
// The directories that require backup, in the order of the search.
extern PathList BackupList;  // 1..MappedCount, entries 1..BackupCount used
extern int BackupCount;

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

// The table at program start: FirstLevelBuffer of 500 empty entries, nothing else.
void ResetDirectoryTable();

}  // namespace stashfix::scan
