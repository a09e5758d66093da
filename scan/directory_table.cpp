// The directory table: the first level as the first pass found it, the
// branches under each first-level directory, and the backup lists.
#include "scan/directory_table.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "run/run_values.h"

namespace stashfix::scan {

std::vector<std::string> FirstLevelBuffer(FirstLevelCapacity + 1);
int FirstLevelCount = 0;
std::vector<std::string> FirstLevelList;
std::vector<PathList> BranchTable;
std::vector<int> BranchSize;
int MappedCount = 0;
PathList BackupList;
int BackupCount = 0;

namespace {

// The longest name stored beside its parent's number: a directory's name
// without an extension. A longer one is stored with its whole path.
constexpr std::size_t StoredNameBytes = 8;
constexpr std::uint32_t WholePath = 0xFF;
// Depths below this fit in a TableDirectory; a deeper directory is stored
// with its whole path.
constexpr std::uint32_t DepthLimit = 1U << 21;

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

// In blocks that never move, so that the table grows without copying itself.
constexpr std::size_t BlockDirectories = 4096;
std::vector<std::vector<TableDirectory>> DirectoryBlocks;
std::size_t StoredCount = 0;
std::vector<std::string> PathTexts;

TableDirectory& StoredDirectory(DirectoryNumber number) {
  const std::size_t index = number - 1;
  return DirectoryBlocks[index / BlockDirectories][index % BlockDirectories];
}

DirectoryNumber Store(const TableDirectory& directory) {
  if (StoredCount % BlockDirectories == 0) {
    DirectoryBlocks.emplace_back();
    DirectoryBlocks.back().reserve(BlockDirectories);
  }
  DirectoryBlocks.back().push_back(directory);
  return static_cast<DirectoryNumber>(++StoredCount);
}

// The last path made, and the directories it runs through: a directory at
// depth d below the one stored by its path stands in Chain[d], and the text
// up to it is Text's first Ends[d] characters.
struct PathMemo {
  std::string Text;
  std::vector<DirectoryNumber> Chain;
  std::vector<std::size_t> Ends;
  std::vector<DirectoryNumber> Below;  // the directories still to be added, deepest first
};
PathMemo Memo;

}  // namespace

DirectoryNumber StoreDirectoryPath(std::string_view path) {
  if (path.empty())
    return 0;
  TableDirectory directory;
  directory.ParentOrText = static_cast<std::uint32_t>(PathTexts.size());
  directory.Depth = 0;
  directory.NameLength = WholePath;
  PathTexts.emplace_back(path);
  return Store(directory);
}

const std::string& DirectoryPathText(DirectoryNumber number) {
  static const std::string none;
  if (number == 0)
    return none;
  if (!Memo.Chain.empty() && Memo.Chain.back() == number)
    return Memo.Text;
  // Up from the directory to the first one the last path ran through.
  Memo.Below.clear();
  DirectoryNumber at = number;
  for (;;) {
    const TableDirectory& directory = StoredDirectory(at);
    if (directory.Depth < Memo.Chain.size() && Memo.Chain[directory.Depth] == at)
      break;
    if (directory.NameLength == WholePath) {
      Memo.Text = PathTexts[directory.ParentOrText];
      Memo.Chain.assign(1, at);
      Memo.Ends.assign(1, Memo.Text.size());
      break;
    }
    Memo.Below.push_back(at);
    at = directory.ParentOrText;
  }
  const std::size_t depth = StoredDirectory(at).Depth;
  Memo.Chain.resize(depth + 1);
  Memo.Ends.resize(depth + 1);
  Memo.Text.resize(Memo.Ends.back());
  for (auto below = Memo.Below.rbegin(); below != Memo.Below.rend(); ++below) {
    const TableDirectory& directory = StoredDirectory(*below);
    Memo.Text += '\\';
    Memo.Text.append(directory.Name.data(), directory.NameLength);
    Memo.Chain.push_back(*below);
    Memo.Ends.push_back(Memo.Text.size());
  }
  return Memo.Text;
}

std::size_t DirectoryPathLengthUpTo(DirectoryNumber number, std::size_t limit) {
  std::size_t length = 0;
  for (DirectoryNumber at = number; at != 0 && length <= limit;) {
    const TableDirectory& directory = StoredDirectory(at);
    if (directory.NameLength == WholePath)
      return length + PathTexts[directory.ParentOrText].size();
    length += 1 + directory.NameLength;  // a backslash and the name
    at = directory.ParentOrText;
  }
  return length;
}

void NoteSearchFacts(DirectoryNumber number, bool holdsChangedFile, bool filesFitTheRow) {
  TableDirectory& directory = StoredDirectory(number);
  directory.HoldsChangedFile = holdsChangedFile ? 1 : 0;
  directory.FilesFitTheRow = filesFitTheRow ? 1 : 0;
}

bool HoldsChangedFile(DirectoryNumber number) {
  return StoredDirectory(number).HoldsChangedFile != 0;
}

bool FilesFitTheRow(DirectoryNumber number) {
  return StoredDirectory(number).FilesFitTheRow != 0;
}

std::optional<DirectoryKey> KeyOfDirectory(DirectoryNumber number) {
  if (number == 0)
    return std::nullopt;
  const TableDirectory& directory = StoredDirectory(number);
  // One stored by its path is opened by its path: the key noted for it
  // only gives its subdirectories the key of the directory holding them.
  if (directory.KeyKnown == 0 || directory.NameLength == WholePath)
    return std::nullopt;
  const TableDirectory& parent = StoredDirectory(directory.ParentOrText);
  if (parent.KeyKnown == 0)
    return std::nullopt;
  return DirectoryKey{directory.Key, parent.Key, directory.Slot};
}

void NoteDirectoryKey(DirectoryNumber number, std::uint32_t key) {
  TableDirectory& directory = StoredDirectory(number);
  directory.Key = key;
  directory.KeyKnown = 1;
}

DirectoryHandle OpenStoredDirectory(DirectoryNumber number) {
  if (const std::optional<DirectoryKey> key = KeyOfDirectory(number))
    return OpenDirectory(RootPath[0], *key);
  const DirectoryHandle directory = OpenDirectoryAt(DirectoryPathText(number));
  NoteDirectoryKey(number, directory.Key);
  return directory;
}

void NameSearchPlace(DosError& error, std::string_view operation, DirectoryNumber number,
                     std::string_view pattern) {
  if (!error.Place.empty())
    return;
  error.Place.assign(operation);
  error.Place += ' ';
  error.Place += DirectoryPathText(number);
  error.Place += '\\';
  error.Place += pattern;
}

std::string PathList::PathAt(std::size_t index) const {
  return DirectoryPathText(numbers_.at(index));
}

std::vector<std::string> PathList::Paths() const {
  std::vector<std::string> paths;
  paths.reserve(numbers_.size());
  for (const DirectoryNumber number : numbers_)
    paths.push_back(DirectoryPathText(number));
  return paths;
}

void PathList::SetPath(std::size_t index, std::string_view path) {
  numbers_.at(index) = StoreDirectoryPath(path);
}

void PathList::AppendPath(std::string_view path) {
  numbers_.push_back(StoreDirectoryPath(path));
}

void PrepareBranchTable() {
  FirstLevelList.assign(ListIndex(FirstLevelCount) + 1, std::string());
  for (int k = 1; k <= FirstLevelCount; ++k)
    FirstLevelList[ListIndex(k)] = FirstLevelBuffer[ListIndex(k)];
  for (auto& entry : FirstLevelBuffer)
    entry.clear();
  BranchTable.assign(ListIndex(FirstLevelCount) + 1, PathList(ListIndex(BranchCapacity) + 1));
  BranchSize.assign(ListIndex(FirstLevelCount) + 1, 0);
  MappedCount = FirstLevelCount;
}

namespace {

void AddNumberToBranch(int branch, DirectoryNumber number) {
  PathList& slots = BranchTable[ListIndex(branch)];
  // The next free slot is BranchSize + 2: the head is slot 1. A branch with
  // more directories below its head than the 19 of a full branch grows, so
  // that no directory is left out.
  const std::size_t slot = ListIndex(BranchSize[ListIndex(branch)]) + 2;
  if (slot >= slots.Size())
    slots.Resize(slot + 1);
  slots.SetNumber(slot, number);
  ++BranchSize[ListIndex(branch)];
  ++MappedCount;
}

}  // namespace

void AddToBranch(int branch, const std::string& path) {
  AddNumberToBranch(branch, StoreDirectoryPath(path));
}

void AddSubdirectory(int branch, int parentSlot, std::string_view name, const DirectoryKey& key) {
  const DirectoryNumber parent = BranchTable[ListIndex(branch)].NumberAt(ListIndex(parentSlot));
  if (name.size() > StoredNameBytes || parent == 0 ||
      StoredDirectory(parent).Depth + 1U >= DepthLimit) {
    // Opened by its path: its parent is not at hand to give the key it is
    // opened with.
    AddNumberToBranch(branch,
                      StoreDirectoryPath(DirectoryPathText(parent) + "\\" + std::string(name)));
    return;
  }
  TableDirectory directory;
  directory.ParentOrText = parent;
  directory.Depth = (StoredDirectory(parent).Depth + 1U) & (DepthLimit - 1);
  directory.NameLength = static_cast<unsigned char>(name.size());
  std::memcpy(directory.Name.data(), name.data(), name.size());
  directory.Key = key.Key;
  directory.Slot = key.Slot;
  directory.KeyKnown = 1;
  AddNumberToBranch(branch, Store(directory));
}

void ResetDirectoryTable() {
  FirstLevelBuffer.assign(ListIndex(FirstLevelCapacity) + 1, std::string());
  FirstLevelCount = 0;
  FirstLevelList.clear();
  BranchTable.clear();
  BranchSize.clear();
  MappedCount = 0;
  BackupList.Clear();
  BackupCount = 0;
  DirectoryBlocks.clear();
  StoredCount = 0;
  PathTexts.clear();
  Memo = PathMemo{};
}

}  // namespace stashfix::scan
