// VFAT long names as the FAT writer makes them: the UTF-16 name in pieces
// of 13 characters in the slots right before its 8.3 entry, numbered 1, 2,
// ... from the entry back, the farthest marked as the last, each carrying
// the checksum of the 8.3 name; or the case flags of an 8.3 entry (byte 12),
// by which a name such as "readme.txt" is kept without pieces; and how VFAT
// compares names. fat_long_name_reader.h reads them back. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/dos_names.h"
#include "platform/core/namespaces.h"
#include "platform/fat/writer/fat_directory_writer.h"

namespace stashfix::fat {

// The most UTF-16 units a long name holds, and so the most pieces.
constexpr std::size_t MaxLongNameUnits = 255;
constexpr std::size_t LongNameUnitsPerPiece = 13;
constexpr std::size_t MaxLongNamePieces = 20;

// The case flags of byte 12: the base, the extension shown in lower case.
constexpr std::uint8_t LowerCaseBase = 0x08;
constexpr std::uint8_t LowerCaseExtension = 0x10;

// The UTF-16 units of a UTF-8 text, or nothing when the text is not UTF-8
// (a stray byte, an overlong form, a surrogate).
std::optional<std::u16string> Utf16OfUtf8(std::string_view text);

// True when a volume can hold name as a long name: 1 to 255 units, no
// control character and none of \ / : * ? " < > |, not "." or "..", and
// not ending in a blank or a dot (which Windows takes away).
bool IsValidLongName(std::u16string_view name);

// Two long names that name the same entry: equal but for the case of
// letters (ASCII and Latin-1), as VFAT compares names.
bool LongNamesEqual(std::u16string_view a, std::u16string_view b);

// The case flags that make the 8.3 name show as name exactly, or nothing
// when none do (then name needs pieces).
std::optional<std::uint8_t> CaseFlagsShowing(const PaddedName& stored, std::string_view name);

// The pieces of a long name in the order of the disk (the last piece, the
// farthest from the entry, first), with the checksum of the 8.3 name the
// entry stores.
std::vector<RawEntry> LongNamePieces(std::u16string_view name, std::uint8_t checksum);

}  // namespace stashfix::fat
