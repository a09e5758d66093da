#include "platform/fat/fat_long_name_reader.h"

#include <array>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/dos_error.h"
#include "platform/core/dos_names.h"
#include "platform/fat/fat_layout.h"
#include "platform/fat/writer/fat_directory_writer.h"

namespace stashfix::fat {

namespace {

constexpr std::uint32_t SlotBytes = DirectoryEntry::Bytes;
// A long name holds at most 255 UTF-16 units, 13 a piece.
constexpr std::uint32_t MostPieces = 20;
// Where a piece keeps its 13 units: 5 after the order byte, 6 after the
// checksum's neighbours, 2 at the end.
constexpr std::array<std::size_t, 13> UnitOffsets = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
// The case flags of byte 12: the base, the extension shown in lower case.
constexpr std::uint8_t LowerCaseBase = 0x08;
constexpr std::uint8_t LowerCaseExtension = 0x10;

// The byte offsets within the volume of the slots first to last (first <=
// last) of the directory at key, their clusters found along its chain.
std::vector<std::uint64_t> SlotOffsets(FatVolume& volume, std::uint32_t key, std::uint32_t first,
                                       std::uint32_t last) {
  std::vector<std::uint64_t> offsets;
  if (key == 0 && volume.FatBits != 32) {
    if (last >= volume.RootEntryCount)
      RaiseDosError(DeviceIoError, "");
    for (std::uint32_t slot = first; slot <= last; ++slot)
      offsets.push_back(volume.RootOffset + std::uint64_t{slot} * SlotBytes);
    return offsets;
  }
  const std::uint32_t perCluster = volume.ClusterBytes / SlotBytes;
  if (std::uint64_t{last} * SlotBytes >= MaxDirectoryBytes)
    RaiseDosError(DeviceIoError, "");
  std::uint32_t cluster = key;
  std::uint32_t clusterIndex = 0;
  for (std::uint32_t slot = first; slot <= last; ++slot) {
    // Along the chain to the cluster of this slot; a chain is read no
    // farther than the largest directory DOS allows.
    while (clusterIndex < slot / perCluster) {
      if (!IsDataCluster(volume, cluster))
        RaiseDosError(DeviceIoError, "");
      const std::uint32_t next = ReadFatEntry(volume, cluster);
      if (IsEndOfChain(volume, next))
        RaiseDosError(DeviceIoError, "");
      cluster = next;
      ++clusterIndex;
    }
    if (!IsDataCluster(volume, cluster))
      RaiseDosError(DeviceIoError, "");
    offsets.push_back(ClusterOffset(volume, cluster) +
                      std::uint64_t{slot % perCluster} * SlotBytes);
  }
  return offsets;
}

RawEntry ReadRawEntry(FatVolume& volume, std::uint64_t offset) {
  RawEntry raw{};
  ReadVolumeBytes(volume.File, offset, raw.size(), raw.data());
  return raw;
}

bool IsPiece(const RawEntry& raw) {
  return raw[DirectoryEntry::Name] != DirectoryEntry::DeletedMark &&
         raw[DirectoryEntry::Name] != DirectoryEntry::EndMark &&
         (raw[DirectoryEntry::Attributes] & DirectoryEntry::LongNameAttributeMask) ==
             DirectoryEntry::LongNameAttributes;
}

void AppendUtf8(std::string& text, std::uint32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | code >> 6);
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | code >> 12);
    text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | code >> 18);
    text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string Utf8OfUnits(const std::vector<std::uint16_t>& units) {
  constexpr std::uint32_t replacement = 0xFFFD;
  std::string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint32_t unit = units[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      AppendUtf8(text, replacement);
    } else {
      AppendUtf8(text, unit);
    }
  }
  return text;
}

// The name the case flags show, or nothing when they change nothing.
std::optional<std::string> CaseFlaggedName(const RawEntry& entry) {
  const std::uint8_t flags = entry[DirectoryEntry::CaseFlags];
  PaddedName stored{};
  for (std::size_t i = 0; i < stored.size(); ++i)
    stored[i] = static_cast<char>(entry[DirectoryEntry::Name + i]);
  if (entry[DirectoryEntry::Name] == DirectoryEntry::KanjiE5Mark)
    stored[0] = static_cast<char>(DirectoryEntry::DeletedMark);
  std::string shown = DisplayNameOf(stored);
  const std::size_t dot = shown.find('.');
  bool changed = false;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const bool inBase = dot == std::string::npos || i < dot;
    const bool lower = inBase ? (flags & LowerCaseBase) != 0 : (flags & LowerCaseExtension) != 0;
    if (lower && shown[i] >= 'A' && shown[i] <= 'Z') {
      shown[i] = static_cast<char>(shown[i] - 'A' + 'a');
      changed = true;
    }
  }
  if (!changed)
    return std::nullopt;
  return Cp437ToUtf8(shown);
}

}  // namespace

std::optional<std::string> ReadFatLongName(FatVolume& volume, std::uint32_t key,
                                           std::uint32_t slot) {
  const std::uint32_t first = slot >= MostPieces ? slot - MostPieces : 0;
  const std::vector<std::uint64_t> offsets = SlotOffsets(volume, key, first, slot);
  const RawEntry entry = ReadRawEntry(volume, offsets.back());
  const std::uint8_t checksum = ShortNameChecksum(entry.data());
  // The pieces from the entry back: 1, 2, ... up to the one marked last.
  std::vector<std::uint16_t> units;
  bool complete = false;
  for (std::uint32_t order = 1; order <= slot - first; ++order) {
    const RawEntry piece = ReadRawEntry(volume, offsets[offsets.size() - 1 - order]);
    if (!IsPiece(piece) || piece[DirectoryEntry::LongNameChecksum] != checksum ||
        (piece[DirectoryEntry::LongNameOrder] & DirectoryEntry::LongNameOrderMask) != order) {
      break;
    }
    for (const std::size_t at : UnitOffsets)
      units.push_back(static_cast<std::uint16_t>(Load16(piece.data() + at)));
    if ((piece[DirectoryEntry::LongNameOrder] & DirectoryEntry::LongNameLastPiece) != 0) {
      complete = true;
      break;
    }
  }
  if (complete) {
    // The name ends at its first 0x0000 (the rest of the last piece 0xFFFF).
    std::size_t length = 0;
    while (length < units.size() && units[length] != 0)
      ++length;
    units.resize(length);
    if (!units.empty())
      return Utf8OfUnits(units);
  }
  return CaseFlaggedName(entry);
}

}  // namespace stashfix::fat
