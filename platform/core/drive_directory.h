// A directory's entries as the DOS drive services see them, whatever kind of
// drive holds them: names in padded 8 + 3 form, attribute byte, size, DOS
// date and time, and where each entry sits in its directory. The kinds of
// drive (drive_volume.h) fill and keep these listings; find first, the
// attribute queries and the path walk read them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/core/ascii_text.h"
#include "platform/core/dos_names.h"
#include "platform/core/namespaces.h"

namespace stashfix::core {

// One directory entry as DOS returns it.
struct DriveEntry {
  PaddedName StoredName{};  // blank-padded 8 + 3 as stored, a leading 0x05 read as 0xE5
  PaddedName MatchName{};   // the same with ASCII letters upper-cased, for look-ups
  std::uint8_t Attributes = 0;
  // For a directory, the key its listing is read by (ReadDirectory); on a
  // FAT volume the first cluster, of a file too (0 for an empty file).
  std::uint32_t Key = 0;
  std::uint32_t Size = 0;  // bytes of a file; 0 for a directory or label
  std::uint16_t WriteDate = 0;
  std::uint16_t WriteTime = 0;
  // The entry's place in its directory (on a FAT volume the number of the
  // 32-byte slot), which stays the same while the entry exists: a search
  // goes on from a slot, and an open file names its entry by it.
  std::uint32_t Slot = 0;
};

// A directory's entries in slot order, without deleted, long-name, "." and
// ".." entries. A directory too large to search from end to end also has an
// index: the positions in Entries ordered by MatchName and, for equal names,
// by slot. It is made by the first look-up by name that needs it, so that a
// large directory only listed (as a walk lists it) costs no sorting.
struct DriveDirectory {
  std::vector<DriveEntry> Entries;
  mutable std::vector<std::uint32_t> SortedByName;
  mutable bool NameIndexMade = false;
};

// The entry whose MatchName is name (upper-cased padded 8 + 3): the first in
// slot order that is not the volume label, else the label; nullptr when
// there is none.
const DriveEntry* FindDirectoryEntry(const DriveDirectory& directory, const PaddedName& name);

// True for an entry of a directory: the directory bit without the label's.
inline bool IsDirectoryEntry(const DriveEntry& entry) {
  return (entry.Attributes & 0x18) == 0x10;
}

// The entry at slot, or nullptr.
const DriveEntry* EntryAtSlot(const DriveDirectory& directory, std::uint32_t slot);
// The position in Entries of the first entry whose slot is slot or later
// (Entries.size() when there is none): where a search goes on.
std::size_t FirstEntryFrom(const DriveDirectory& directory, std::uint32_t slot);

// Drops the index by name, to be made again when a look-up needs it; called
// once a listing is read whole.
void IndexDirectoryByName(DriveDirectory& directory);
// Puts a new entry in its place by slot, keeping the index right.
void InsertDirectoryEntry(DriveDirectory& directory, const DriveEntry& entry);
// Takes the entry at slot out, keeping the index right.
void EraseDirectoryEntry(DriveDirectory& directory, std::uint32_t slot);
// The entry at slot, to be changed in place (its name stays as it is).
DriveEntry* ChangeableEntryAtSlot(DriveDirectory& directory, std::uint32_t slot);

// The MatchName of a stored name: ASCII letters upper-cased.
PaddedName MatchNameOf(const PaddedName& stored);
// The same, made in place.
void MakeMatchName(const PaddedName& stored, PaddedName& match);

// The MatchName of the eleven bytes at name, of which twelve are read (a
// directory entry's name and the attribute byte after it): every entry of a
// listing read costs these few steps.
inline void MakeMatchNameOfEntry(const unsigned char* name, PaddedName& match) {
  std::uint64_t base = 0;
  std::memcpy(&base, name, 8);
  base = UpperAsciiBytes(base);
  std::memcpy(match.data(), &base, 8);
  std::uint32_t extension = 0;
  std::memcpy(&extension, name + 8, 4);
  const auto upper = static_cast<std::uint32_t>(UpperAsciiBytes(extension));
  std::memcpy(match.data() + 8, &upper, 3);
}

}  // namespace stashfix::core
