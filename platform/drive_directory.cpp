#include "platform/drive_directory.h"

#include <algorithm>
#include <cstring>

namespace {

// Directories up to this many entries are searched from end to end, which
// costs less than keeping an index for them.
constexpr std::size_t LinearSearchEntries = 48;
constexpr std::uint8_t VolumeLabelBit = 0x08;

bool SameName(const PaddedName& a, const PaddedName& b) {
  return std::memcmp(a.data(), b.data(), a.size()) == 0;
}

bool NameBefore(const PaddedName& a, const PaddedName& b) {
  return std::memcmp(a.data(), b.data(), a.size()) < 0;
}

// The order of the index: by name, then by position (which is slot order).
bool IndexBefore(const DriveDirectory& directory, std::uint32_t a, std::uint32_t b) {
  const PaddedName& nameA = directory.Entries[a].MatchName;
  const PaddedName& nameB = directory.Entries[b].MatchName;
  if (SameName(nameA, nameB))
    return a < b;
  return NameBefore(nameA, nameB);
}

std::vector<DriveEntry>::const_iterator SlotPosition(const DriveDirectory& directory,
                                                     std::uint32_t slot) {
  return std::lower_bound(
      directory.Entries.begin(), directory.Entries.end(), slot,
      [](const DriveEntry& entry, std::uint32_t wanted) { return entry.Slot < wanted; });
}

}  // namespace

PaddedName MatchNameOf(const PaddedName& stored) {
  PaddedName match{};
  for (std::size_t i = 0; i < match.size(); ++i) {
    char c = stored[i];
    match[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return match;
}

const DriveEntry* FindDirectoryEntry(const DriveDirectory& directory, const PaddedName& name) {
  // A volume label answers to its name only when no file or directory has it.
  const DriveEntry* label = nullptr;
  const auto consider = [&label](const DriveEntry& entry) {
    if ((entry.Attributes & VolumeLabelBit) == 0)
      return true;
    if (label == nullptr)
      label = &entry;
    return false;
  };
  if (directory.SortedByName.empty()) {
    for (const DriveEntry& entry : directory.Entries) {
      if (SameName(entry.MatchName, name) && consider(entry))
        return &entry;
    }
    return label;
  }
  auto at = std::lower_bound(directory.SortedByName.begin(), directory.SortedByName.end(), name,
                             [&directory](std::uint32_t index, const PaddedName& wanted) {
                               return NameBefore(directory.Entries[index].MatchName, wanted);
                             });
  for (; at != directory.SortedByName.end() && SameName(directory.Entries[*at].MatchName, name);
       ++at) {
    if (consider(directory.Entries[*at]))
      return &directory.Entries[*at];
  }
  return label;
}

const DriveEntry* EntryAtSlot(const DriveDirectory& directory, std::uint32_t slot) {
  auto at = SlotPosition(directory, slot);
  return at != directory.Entries.end() && at->Slot == slot ? &*at : nullptr;
}

DriveEntry* ChangeableEntryAtSlot(DriveDirectory& directory, std::uint32_t slot) {
  const DriveEntry* entry = EntryAtSlot(directory, slot);
  if (entry == nullptr)
    return nullptr;
  return &directory.Entries[static_cast<std::size_t>(entry - directory.Entries.data())];
}

std::size_t FirstEntryFrom(const DriveDirectory& directory, std::uint32_t slot) {
  return static_cast<std::size_t>(SlotPosition(directory, slot) - directory.Entries.begin());
}

void IndexDirectoryByName(DriveDirectory& directory) {
  directory.SortedByName.clear();
  if (directory.Entries.size() <= LinearSearchEntries)
    return;
  directory.SortedByName.resize(directory.Entries.size());
  for (std::uint32_t i = 0; i < directory.Entries.size(); ++i)
    directory.SortedByName[i] = i;
  std::sort(
      directory.SortedByName.begin(), directory.SortedByName.end(),
      [&directory](std::uint32_t a, std::uint32_t b) { return IndexBefore(directory, a, b); });
}

void InsertDirectoryEntry(DriveDirectory& directory, const DriveEntry& entry) {
  const auto position = static_cast<std::uint32_t>(FirstEntryFrom(directory, entry.Slot));
  directory.Entries.insert(directory.Entries.begin() + position, entry);
  if (directory.SortedByName.empty()) {
    IndexDirectoryByName(directory);
    return;
  }
  for (std::uint32_t& index : directory.SortedByName) {
    if (index >= position)
      ++index;
  }
  auto at = std::lower_bound(directory.SortedByName.begin(), directory.SortedByName.end(), position,
                             [&directory](std::uint32_t index, std::uint32_t wanted) {
                               return IndexBefore(directory, index, wanted);
                             });
  directory.SortedByName.insert(at, position);
}

void EraseDirectoryEntry(DriveDirectory& directory, std::uint32_t slot) {
  const std::size_t position = FirstEntryFrom(directory, slot);
  if (position >= directory.Entries.size() || directory.Entries[position].Slot != slot)
    return;
  directory.Entries.erase(directory.Entries.begin() + static_cast<std::ptrdiff_t>(position));
  if (directory.SortedByName.empty())
    return;
  std::erase(directory.SortedByName, static_cast<std::uint32_t>(position));
  for (std::uint32_t& index : directory.SortedByName) {
    if (index > position)
      --index;
  }
  if (directory.Entries.size() <= LinearSearchEntries)
    directory.SortedByName.clear();
}
