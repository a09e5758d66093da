// The directory table: the first level as the first pass found it, the
// branches under each first-level directory, and the backup lists.
#include "scan/directory_table.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "run/run_values.h"
#include "scan/scan_values.h"

namespace stashfix::scan {

namespace {

// Marks, in NameLength, a directory stored by its whole path. It can't be mistaken for a real
// length, since a name stored beside its parent's number has at most StoredNameBytes (8)
// characters.
constexpr std::uint32_t WholePath = 0xFF;
// Depths below this fit in a TableDirectory; a deeper directory is stored
// with its whole path.
constexpr std::uint32_t DepthLimit = 1U << 21;
// The directories stored in a block (StoredDirectories).
constexpr std::size_t BlockDirectories = 4096;

// Numbers start at 1, so number 4097 is index 4096: block 1, entry 0. Number 0 has no entry, and a
// caller that may hold it has to test for it first.
TableDirectory& StoredDirectory(DirectoryNumber number) {
  const std::size_t index = number - 1;
  return TheScan.Directories.Blocks[index / BlockDirectories][index % BlockDirectories];
}

DirectoryNumber Store(const TableDirectory& directory) {
  // True for the very first directory too, when there is no block yet. The reserve keeps a block's
  // entries where they are while it fills, so a reference from StoredDirectory outlives later
  // stores.
  if (TheScan.Directories.Count % BlockDirectories == 0) {
    TheScan.Directories.Blocks.emplace_back();
    TheScan.Directories.Blocks.back().reserve(BlockDirectories);
  }
  TheScan.Directories.Blocks.back().push_back(directory);
  // Counts before returning, so the first directory stored gets 1 and 0 stays free to mean no
  // directory.
  return static_cast<DirectoryNumber>(++TheScan.Directories.Count);
}

}  // namespace

// Gives a new number at each call, even for a path stored before; an empty path stores nothing and
// gives 0.
DirectoryNumber StoreDirectoryPath(std::string_view path) {
  if (path.empty())
    return 0;
  TableDirectory directory;
  // The index the text is about to get, so it has to be read before the text is appended.
  directory.ParentOrText = static_cast<std::uint32_t>(TheScan.Directories.PathTexts.size());
  directory.Depth = 0;
  directory.NameLength = WholePath;
  TheScan.Directories.PathTexts.emplace_back(path);
  return Store(directory);
}

// Reuses the part of the last path that this one shares. With Chain {3, 7, 9} for C:\A\B\C, a
// directory 12 named D in 7 is put in Below, and 7 is found at Chain[1]. The text is cut to
// Ends[1] = 6 characters, C:\A\B, and \D is added.
const std::string& DirectoryPathText(DirectoryNumber number) {
  static const std::string none;
  if (number == 0)
    return none;
  if (!TheScan.Directories.Memo.Chain.empty() && TheScan.Directories.Memo.Chain.back() == number)
    return TheScan.Directories.Memo.Text;
  // Up from the directory to the first one the last path ran through.
  TheScan.Directories.Memo.Below.clear();
  DirectoryNumber at = number;
  for (;;) {
    const TableDirectory& directory = StoredDirectory(at);
    // A directory is on the last path only if it stands at its own depth there, so one comparison
    // settles it without searching Chain.
    if (directory.Depth < TheScan.Directories.Memo.Chain.size() &&
        TheScan.Directories.Memo.Chain[directory.Depth] == at)
      break;
    // No shared part was found: the memo starts again from this directory's own text, at depth 0.
    if (directory.NameLength == WholePath) {
      TheScan.Directories.Memo.Text = TheScan.Directories.PathTexts[directory.ParentOrText];
      TheScan.Directories.Memo.Chain.assign(1, at);
      TheScan.Directories.Memo.Ends.assign(1, TheScan.Directories.Memo.Text.size());
      break;
    }
    TheScan.Directories.Memo.Below.push_back(at);
    at = directory.ParentOrText;
  }
  // The climb stopped at a directory that is in Chain, so these resizes only cut off what lay
  // beneath it, and Ends.back() is then the length of its path.
  const std::size_t depth = StoredDirectory(at).Depth;
  TheScan.Directories.Memo.Chain.resize(depth + 1);
  TheScan.Directories.Memo.Ends.resize(depth + 1);
  TheScan.Directories.Memo.Text.resize(TheScan.Directories.Memo.Ends.back());
  // Below was filled from the deepest directory up, so it is read backwards to add the names from
  // the top down.
  for (auto below = TheScan.Directories.Memo.Below.rbegin();
       below != TheScan.Directories.Memo.Below.rend(); ++below) {
    const TableDirectory& directory = StoredDirectory(*below);
    TheScan.Directories.Memo.Text += '\\';
    TheScan.Directories.Memo.Text.append(directory.Name.data(), directory.NameLength);
    TheScan.Directories.Memo.Chain.push_back(*below);
    TheScan.Directories.Memo.Ends.push_back(TheScan.Directories.Memo.Text.size());
  }
  return TheScan.Directories.Memo.Text;
}

std::size_t DirectoryPathLengthUpTo(DirectoryNumber number, std::size_t limit) {
  std::size_t length = 0;
  // Stops climbing as soon as the length passes limit, so a very deep directory costs few steps. A
  // directory DOCS in C:\UTIL gives 5 + 7 = 12.
  for (DirectoryNumber at = number; at != 0 && length <= limit;) {
    const TableDirectory& directory = StoredDirectory(at);
    if (directory.NameLength == WholePath)
      return length + TheScan.Directories.PathTexts[directory.ParentOrText].size();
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
  // ParentOrText is a parent's number here only because directories stored by their whole path
  // were turned away above; for those it is an index into PathTexts.
  const TableDirectory& parent = StoredDirectory(directory.ParentOrText);
  if (parent.KeyKnown == 0)
    return std::nullopt;
  return DirectoryKey{directory.Key, parent.Key, directory.Slot};
}

// KeyKnown is what tells a noted key from the field's initial 0.
void NoteDirectoryKey(DirectoryNumber number, std::uint32_t key) {
  TableDirectory& directory = StoredDirectory(number);
  directory.Key = key;
  directory.KeyKnown = 1;
}

// Opening a first-level directory by its path notes its key, and from then on KeyOfDirectory can
// answer for its subdirectories. If the opening throws, no key is noted.
DirectoryHandle OpenStoredDirectory(DirectoryNumber number) {
  if (const std::optional<DirectoryKey> key = KeyOfDirectory(number))
    return OpenDirectory(TheRun.RootPath[0], *key);
  const DirectoryHandle directory = OpenDirectoryAt(DirectoryPathText(number));
  NoteDirectoryKey(number, directory.Key);
  return directory;
}

void NameSearchPlace(DosError& error, std::string_view operation, DirectoryNumber number,
                     std::string_view pattern) {
  // A place already set is kept, so the error goes on naming where it first arose.
  if (!error.Place.empty())
    return;
  error.Place.assign(operation);
  error.Place += ' ';
  error.Place += DirectoryPathText(number);
  error.Place += '\\';
  error.Place += pattern;
}

// Returns a copy, because the text behind DirectoryPathText changes with the next path made. An
// index outside the list throws std::out_of_range.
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
  // One entry more than the count, since entry 0 is unused.
  TheScan.FirstLevelList.assign(ListIndex(TheScan.FirstLevelCount) + 1, std::string());
  for (int k = 1; k <= TheScan.FirstLevelCount; ++k)
    TheScan.FirstLevelList[ListIndex(k)] = TheScan.FirstLevelBuffer[ListIndex(k)];
  // Only after the copy above, which reads these texts. The buffer keeps its size.
  for (auto& entry : TheScan.FirstLevelBuffer)
    entry.clear();
  TheScan.BranchTable.assign(ListIndex(TheScan.FirstLevelCount) + 1,
                             PathList(ListIndex(BranchCapacity) + 1));
  TheScan.BranchSize.assign(ListIndex(TheScan.FirstLevelCount) + 1, 0);
  // The heads are counted here once; AddNumberToBranch then counts just the directories below
  // them.
  TheScan.MappedCount = TheScan.FirstLevelCount;
}

namespace {

void AddNumberToBranch(int branch, DirectoryNumber number) {
  PathList& slots = TheScan.BranchTable[ListIndex(branch)];
  // The next free slot is BranchSize + 2: the head is slot 1. A branch with
  // more directories below its head than the 19 of a full branch grows, so
  // that no directory is left out.
  const std::size_t slot = ListIndex(TheScan.BranchSize[ListIndex(branch)]) + 2;
  // A new branch has slots 0 to 20. With 19 directories below the head the next slot is 21, so the
  // list grows to 22 entries.
  if (slot >= slots.Size())
    slots.Resize(slot + 1);
  slots.SetNumber(slot, number);
  ++TheScan.BranchSize[ListIndex(branch)];
  ++TheScan.MappedCount;
}

}  // namespace

void AddToBranch(int branch, const std::string& path) {
  AddNumberToBranch(branch, StoreDirectoryPath(path));
}

void AddSubdirectory(int branch, int parentSlot, std::string_view name, const DirectoryKey& key) {
  const DirectoryNumber parent =
      TheScan.BranchTable[ListIndex(branch)].NumberAt(ListIndex(parentSlot));
  // The order matters: parent is tested for 0 before its entry is read. Depth has 21 bits, so a
  // child is stored this way only up to depth 2097151.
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
  // The test above already keeps the depth in range, so the mask changes no value.
  directory.Depth = (StoredDirectory(parent).Depth + 1U) & (DepthLimit - 1);
  directory.NameLength = static_cast<unsigned char>(name.size());
  // Name gets no terminating zero, and a name of 8 characters fills it; readers go by NameLength.
  std::memcpy(directory.Name.data(), name.data(), name.size());
  directory.Key = key.Key;
  directory.Slot = key.Slot;
  // The directory's own key is known at once, but KeyOfDirectory still gives nothing until its
  // parent's key is known too.
  directory.KeyKnown = 1;
  AddNumberToBranch(branch, Store(directory));
}

}  // namespace stashfix::scan
