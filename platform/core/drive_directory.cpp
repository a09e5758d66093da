#include "platform/core/drive_directory.h"

#include <algorithm>
#include <cstring>

#include "platform/core/dos_attributes.h"

namespace stashfix::core {

namespace {

// Directories up to this many entries are searched from end to end, which
// costs less than keeping an index for them.
constexpr std::size_t LinearSearchEntries = 48;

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

void MakeMatchName(const PaddedName& stored, PaddedName& match) {
  std::uint64_t first = 0;
  std::memcpy(&first, stored.data(), 8);
  first = UpperAsciiBytes(first);
  std::memcpy(match.data(), &first, 8);
  // The extension one byte at a time (three bytes cannot be loaded as one).
  for (std::size_t i = 8; i < match.size(); ++i) {
    const auto c = static_cast<unsigned char>(stored[i]);
    const unsigned lower = static_cast<unsigned char>(c - 'a') < 26 ? 1U : 0U;
    match[i] = static_cast<char>(c - (lower << 5));
  }
}

PaddedName MatchNameOf(const PaddedName& stored) {
  PaddedName match{};
  MakeMatchName(stored, match);
  return match;
}

namespace {

// Makes the index of a directory large enough to need one, if it is not made yet.
void MakeNameIndex(const DriveDirectory& directory) {
  if (directory.NameIndexMade)
    return;
  directory.NameIndexMade = true;
  directory.SortedByName.clear();
  if (directory.Entries.size() <= LinearSearchEntries)
    return;
  // Sorted by the names' bytes as two numbers, first to last, then by position.
  struct SortKey {
    std::uint64_t First = 0;   // bytes 0-7
    std::uint32_t Second = 0;  // bytes 8-10
    std::uint32_t Position = 0;
  };
  std::vector<SortKey> keys(directory.Entries.size());
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    const PaddedName& name = directory.Entries[i].MatchName;
    SortKey& key = keys[i];
    for (std::size_t b = 0; b < 8; ++b)
      key.First = key.First << 8 | static_cast<unsigned char>(name[b]);
    for (std::size_t b = 8; b < name.size(); ++b)
      key.Second = key.Second << 8 | static_cast<unsigned char>(name[b]);
    key.Position = i;
  }
  std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
    if (a.First != b.First)
      return a.First < b.First;
    if (a.Second != b.Second)
      return a.Second < b.Second;
    return a.Position < b.Position;
  });
  directory.SortedByName.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    directory.SortedByName[i] = keys[i].Position;
}

}  // namespace

const DriveEntry* FindDirectoryEntry(const DriveDirectory& directory, const PaddedName& name) {
  MakeNameIndex(directory);
  // A volume label answers to its name only when no file or directory has it.
  const DriveEntry* label = nullptr;
  const auto consider = [&label](const DriveEntry& entry) {
    if ((entry.Attributes & VolumeLabelAttribute) == 0)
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
  directory.NameIndexMade = false;
}

void InsertDirectoryEntry(DriveDirectory& directory, const DriveEntry& entry) {
  const auto position = static_cast<std::uint32_t>(FirstEntryFrom(directory, entry.Slot));
  directory.Entries.insert(directory.Entries.begin() + position, entry);
  if (directory.SortedByName.empty()) {
    // Made again, if it is needed, by the next look-up.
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

}  // namespace stashfix::core
