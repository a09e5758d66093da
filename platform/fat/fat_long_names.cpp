// VFAT long names: their pieces and their case flags.
#include "platform/fat/fat_long_names.h"

#include <array>

#include "platform/core/codepage.h"
#include "platform/fat/fat_layout.h"

namespace stashfix::fat {

namespace {

// Where the 13 units of a piece lie in its 32 bytes.
constexpr std::array<std::size_t, LongNameUnitsPerPiece> UnitOffsets = {1,  3,  5,  7,  9,  14, 16,
                                                                        18, 20, 22, 24, 28, 30};
constexpr std::size_t PieceType = 12;     // 0 for a name's piece
constexpr std::size_t PieceCluster = 26;  // 2 bytes, 0
constexpr char16_t Padding = 0xFFFF;

// The upper case of a unit for comparing names: ASCII and Latin-1 letters.
char16_t FoldedUnit(char16_t unit) {
  if (unit >= u'a' && unit <= u'z')
    return static_cast<char16_t>(unit - 0x20);
  if (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7)
    return static_cast<char16_t>(unit - 0x20);
  return unit;
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool HasAsciiLetter(std::string_view text) {
  for (const char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      return true;
  }
  return false;
}

// The base and extension of a stored name as shown, blanks cut.
std::string BaseOf(const PaddedName& stored) {
  std::string base(stored.data(), 8);
  base.erase(base.find_last_not_of(' ') + 1);
  return base;
}
std::string ExtensionOf(const PaddedName& stored) {
  std::string extension(stored.data() + 8, 3);
  extension.erase(extension.find_last_not_of(' ') + 1);
  return extension;
}

std::string Lowered(std::string text) {
  for (char& c : text)
    c = LowerAscii(c);
  return text;
}

}  // namespace

std::optional<std::u16string> Utf16OfUtf8(std::string_view text) {
  std::u16string units;
  for (std::size_t at = 0; at < text.size();) {
    const long decoded = DecodeUtf8(text, at);
    if (decoded < 0)
      return std::nullopt;
    auto code = static_cast<char32_t>(decoded);
    if (code >= 0x10000) {
      code -= 0x10000;
      units += static_cast<char16_t>(0xD800 + (code >> 10));
      units += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      units += static_cast<char16_t>(code);
    }
  }
  return units;
}

bool IsValidLongName(std::u16string_view name) {
  if (name.empty() || name.size() > MaxLongNameUnits || name == u"." || name == u"..")
    return false;
  if (name.back() == u' ' || name.back() == u'.')
    return false;
  for (const char16_t unit : name) {
    if (unit < 0x20 || unit == 0x7F ||
        std::u16string_view(u"\\/:*?\"<>|").find(unit) != std::u16string_view::npos) {
      return false;
    }
  }
  return true;
}

bool LongNamesEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldedUnit(a[i]) != FoldedUnit(b[i]))
      return false;
  }
  return true;
}

std::optional<std::uint8_t> CaseFlagsShowing(const PaddedName& stored, std::string_view name) {
  for (const std::uint8_t flags : {std::uint8_t{0}, LowerCaseBase, LowerCaseExtension,
                                   static_cast<std::uint8_t>(LowerCaseBase | LowerCaseExtension)}) {
    const std::string base = BaseOf(stored);
    const std::string extension = ExtensionOf(stored);
    // A flag only for a part that has a letter to lower, so that the
    // flags of a name are the fewest that show it.
    if (((flags & LowerCaseBase) != 0 && !HasAsciiLetter(base)) ||
        ((flags & LowerCaseExtension) != 0 && !HasAsciiLetter(extension))) {
      continue;
    }
    const std::string shownBase = (flags & LowerCaseBase) != 0 ? Lowered(base) : base;
    const std::string shownExtension =
        (flags & LowerCaseExtension) != 0 ? Lowered(extension) : extension;
    const std::string shown = shownExtension.empty() ? shownBase : shownBase + "." + shownExtension;
    if (Cp437ToUtf8(shown) == name)
      return flags;
  }
  return std::nullopt;
}

std::vector<RawEntry> LongNamePieces(std::u16string_view name, std::uint8_t checksum) {
  const std::size_t count = (name.size() + LongNameUnitsPerPiece - 1) / LongNameUnitsPerPiece;
  std::vector<RawEntry> pieces(count);
  for (std::size_t piece = 0; piece < count; ++piece) {
    // Piece number piece + 1 holds the units from 13 * piece on; after the
    // name come one NUL and then padding.
    RawEntry& raw = pieces[count - 1 - piece];
    raw.fill(0);
    raw[DirectoryEntry::LongNameOrder] = static_cast<std::uint8_t>(
        (piece + 1) | (piece + 1 == count ? DirectoryEntry::LongNameLastPiece : 0));
    raw[DirectoryEntry::Attributes] = DirectoryEntry::LongNameAttributes;
    raw[PieceType] = 0;
    raw[DirectoryEntry::LongNameChecksum] = checksum;
    Store16(raw.data() + PieceCluster, 0);
    for (std::size_t i = 0; i < LongNameUnitsPerPiece; ++i) {
      const std::size_t at = piece * LongNameUnitsPerPiece + i;
      const char16_t unit = at < name.size() ? name[at] : at == name.size() ? 0 : Padding;
      Store16(raw.data() + UnitOffsets[i], unit);
    }
  }
  return pieces;
}

}  // namespace stashfix::fat
