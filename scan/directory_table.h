// The directory table: every mapped directory of the drive, grouped in
// branches under the first-level directories, and the list of directories
// that require backup. Paths are full cp437 paths with drive; only the root
// keeps its trailing backslash. Lists are indexed from 1 as the program
// counts them (entry 0 is unused).
//
// A directory below the first level is stored once, as its parent and its
// name, and the lists of branches and of directories requiring backup hold
// the numbers of the directories stored: a deep tree costs no more memory
// than a wide one. A list gives each entry's path text when it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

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
// Stores a directory by its whole path.
DirectoryNumber StoreDirectoryPath(std::string_view path);
// What the walk learnt for the search while it listed a directory: whether
// it directly holds a file whose attribute byte is exactly 0x20, and whether
// every path of a file in it fits the progress row's cleared width.
void NoteSearchFacts(DirectoryNumber number, bool holdsChangedFile, bool filesFitTheRow);
bool HoldsChangedFile(DirectoryNumber number);
bool FilesFitTheRow(DirectoryNumber number);

class PathList;

// One entry of a PathList as it is read: its path text, which a text
// assigned to it replaces in the list.
class PathListEntry : public std::string {
 public:
  PathListEntry(PathList& list, std::size_t index);
  PathListEntry(const PathListEntry&) = default;
  PathListEntry& operator=(const PathListEntry& other);
  PathListEntry& operator=(const std::string& text);

 private:
  PathList* list_;
  std::size_t index_;
};

// A list of paths that holds directory numbers. It reads as the list of
// texts it stood for before (the std::vector<std::string> the tests and the
// reports read it as): the standard container's names, entries read as
// texts, texts assigned stored as directories of their own.
class PathList {
 public:
  class Iterator {
   public:
    // NOLINTBEGIN(readability-identifier-naming): the names iterators have.
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string;
    // NOLINTEND(readability-identifier-naming)
    Iterator() = default;
    Iterator(const PathList* list, std::size_t index) : list_(list), index_(index) {}
    std::string operator*() const;
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    Iterator operator+(difference_type count) const {
      return Iterator(list_,
                      static_cast<std::size_t>(static_cast<difference_type>(index_) + count));
    }
    difference_type operator-(const Iterator& other) const {
      return static_cast<difference_type>(index_) - static_cast<difference_type>(other.index_);
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }
    std::size_t Index() const { return index_; }

   private:
    const PathList* list_ = nullptr;
    std::size_t index_ = 0;
  };

  PathList() = default;
  explicit PathList(std::size_t count) : numbers_(count, 0) {}

  // NOLINTBEGIN(readability-identifier-naming): the standard container's names.
  std::size_t size() const { return numbers_.size(); }
  bool empty() const { return numbers_.empty(); }
  void clear() { numbers_.clear(); }
  void resize(std::size_t count) { numbers_.resize(count, 0); }
  void assign(std::size_t count, const std::string& text);
  std::string at(std::size_t index) const;
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, numbers_.size()); }
  // Appends the texts of [first, last); position is the end.
  template <typename Input>
  void insert(Iterator position, Input first, Input last) {
    (void)position;
    for (; first != last; ++first)
      numbers_.push_back(StoreDirectoryPath(*first));
  }
  // NOLINTEND(readability-identifier-naming)

  std::string operator[](std::size_t index) const { return at(index); }
  PathListEntry operator[](std::size_t index) { return PathListEntry(*this, index); }
  // The texts of the whole list.
  operator std::vector<std::string>() const;

  DirectoryNumber NumberAt(std::size_t index) const { return numbers_[index]; }
  void SetNumber(std::size_t index, DirectoryNumber number) { numbers_[index] = number; }
  void AppendNumber(DirectoryNumber number) { numbers_.push_back(number); }

 private:
  std::vector<DirectoryNumber> numbers_;
};

// Counts are 32-bit so that they never wrap on a large volume.
extern std::vector<std::string> FirstLevelBuffer;  // 1..500 and more, exists from program start
extern int FirstLevelCount;                        // entries used, root included
extern std::vector<std::string> FirstLevelList;    // 1..FirstLevelCount
// BranchTable[k][j]: slot j (1 = head) of branch k (1 = root, never expanded).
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
// parentSlot of the branch: its path is that one's, a backslash and name.
void AddSubdirectory(int branch, int parentSlot, std::string_view name);

// The table at program start: FirstLevelBuffer of 500 empty entries, nothing else.
void ResetDirectoryTable();
