// What the scan leaves for the program, as one value, TheScan: the directory
// table (every mapped directory of the drive, grouped in branches under the
// first-level directories, and the list of directories that require backup)
// and the blind spots (what the search does not look at), with what the
// table keeps of each directory it stores. The scan's passes fill it
// (directory_table.h, tree_walk.h, backup_search.h, blind_spots.h); the
// reports and the backup jobs only read it; the program's reset
// (ResetProgramState) puts it back to its start.
//
// Paths are full cp437 paths with drive; only the root keeps its trailing
// backslash. Lists are indexed from 1 as the program counts them (entry 0 is
// unused). A directory below the first level is stored once, as its parent
// and its name, with what opens it on the drive, and the lists of branches
// and of directories requiring backup hold the numbers of the directories
// stored: a deep tree costs no more memory than a wide one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/namespaces.h"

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

// What the table keeps of the directories it stores (directory_table.cpp's
// own). The longest name stored beside its parent's number is a
// directory's name without an extension; a longer one is stored with its
// whole path.
constexpr std::size_t StoredNameBytes = 8;

// A stored directory: its parent's number and its name, or (NameLength
// WholePath) the place of its whole path in PathTexts; and when KeyKnown,
// its key on the drive and the slot of its entry in its parent (which
// opens it with its parent's key). Twenty-four bytes.
struct TableDirectory {
  std::uint32_t ParentOrText = 0;
  std::uint32_t Depth : 21 = 0;  // below the nearest directory stored by its path
  std::uint32_t NameLength : 8 = 0;
  std::uint32_t HoldsChangedFile : 1 = 0;
  std::uint32_t FilesFitTheRow : 1 = 0;
  std::uint32_t KeyKnown : 1 = 0;
  std::array<char, StoredNameBytes> Name{};
  std::uint32_t Key = 0;
  std::uint32_t Slot = 0;
};

// The last path made, and the directories it runs through: a directory at
// depth d below the one stored by its path stands in Chain[d], and the text
// up to it is Text's first Ends[d] characters.
struct PathMemo {
  std::string Text;
  std::vector<DirectoryNumber> Chain;
  std::vector<std::size_t> Ends;
  std::vector<DirectoryNumber> Below;  // the directories still to be added, deepest first
};

// The directories stored, in blocks that never move, so that the table
// grows without copying itself.
struct StoredDirectories {
  std::vector<std::vector<TableDirectory>> Blocks;
  std::size_t Count = 0;
  std::vector<std::string> PathTexts;
  PathMemo Memo;
};

// Why the search does not look at a place: the root, which it never
// searches; a directory the mapping passes over, by the first of the rules
// that pass it over, in the order they are met (its name has an extension;
// it is hidden or system, which the listing leaves out; it is read-only, or
// carries the archive bit or bit 0x40 or 0x80, where only a directory whose
// attribute byte is exactly 0x10 is mapped); or a directory beneath such a one.
enum class PassOverRule { Root, Extension, Hidden, System, ReadOnly, Archive, ReservedBits, Below };

// One place the search does not look at that holds changed files (or that
// could not be read).
struct BlindSpot {
  std::string Path;  // full cp437 path, as the directory table's ("C:\" for the root)
  PassOverRule Rule = PassOverRule::Root;
  std::uint8_t Attributes = 0;  // the directory's attribute byte; 0 for the root
  std::string Below;            // Below: the directory passed over that it lies beneath
  std::int64_t ChangedFiles = 0;
  // "" or why the directory could not be read ("Error 57: Device I/O
  // error"); what lies beneath it is then not looked at either.
  std::string Unread;
};

struct ScanValues {
  // Counts are 32-bit so that they never wrap on a large volume.
  // 1..500 and more, there from program start.
  std::vector<std::string> FirstLevelBuffer =
      std::vector<std::string>(ListIndex(FirstLevelCapacity) + 1);
  int FirstLevelCount = 0;                  // entries used, root included
  std::vector<std::string> FirstLevelList;  // 1..FirstLevelCount
  // BranchTable[k].PathAt(j): slot j (1 = head) of branch k (1 = root, never expanded).
  std::vector<PathList> BranchTable;
  std::vector<int> BranchSize;  // 1..FirstLevelCount: directories below each head
  int MappedCount = 0;          // every mapped directory once, root included
  // The directories that require backup, in the order of the search.
  PathList BackupList;  // 1..MappedCount, entries 1..BackupCount used
  int BackupCount = 0;

  // The places in the order they are found: the root, then each mapped
  // directory's passed-over subdirectories in the order of the mapping (the
  // first level, then branch by branch, slot by slot), each followed by the
  // directories beneath it, breadth first.
  std::vector<BlindSpot> BlindSpotList;
  // The files whose attribute byte is exactly 0x20 in all of them.
  std::int64_t BlindSpotChangedFiles = 0;
  // True once FindBlindSpots has run in this run.
  bool BlindSpotsFound = false;

  StoredDirectories Directories;
};

extern ScanValues TheScan;

}  // namespace stashfix::scan
