// DOS 8.3 names: the blank-padded 8 + 3 form, wildcard matching, the name
// as DOS returns it, the names DOS allows, and the stored form of a label.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/core/ascii_text.h"
#include "platform/core/namespaces.h"

namespace stashfix::core {

using PaddedName = std::array<char, 11>;

// True for a drive letter: A to Z, either case. (Inline: every drive
// service asks it of every path.)
constexpr bool IsDriveLetter(char letter) {
  const char upper = UpperAscii(letter);
  return upper >= 'A' && upper <= 'Z';
}
// "C:" for 'C' or 'c': a drive as DOS names it.
std::string DriveName(char letter);
// "C:\" for 'C' or 'c': the drive's root.
std::string DriveRootPath(char letter);

// The padded form of a name or pattern as DOS upper-cases it: the part before
// the first '.' fills the 8-character field, the part after it the 3-character
// field, both cut to size and filled with blanks; a '*' fills the rest of its
// field with '?'. "*.*" gives eleven '?', "*.   " eight '?' and three blanks.
PaddedName PaddedFormOf(std::string_view name);

// True when every character of the padded pattern is '?' or equals the
// entry's character, ASCII letters compared without case.
bool PaddedNameMatches(const PaddedName& pattern, const PaddedName& entry);

// "NAME.EXT", or "NAME" when the extension field is blank; " " for a name of
// eleven blanks.
std::string DisplayNameOf(const PaddedName& stored);

// True when name is a file name DOS allows: 1 to 8 characters, optionally a
// '.' and up to 3 more ("NAME." is "NAME"), none of them a control character, a blank or one of
// " * + , . / : ; < = > ? [ \ ] |.
bool IsValidDosName(std::string_view name);
// True for a byte (cp437) that a DOS file name may hold: not a control
// character, a blank or one of " * + , . / : ; < = > ? [ \ ] |.
bool IsDosNameCharacter(unsigned char c);

// The stored form of a volume label: a text with a '.' is made as a name is
// made ("BACKUP.001" gives "BACKUP  001"), any other is up to 11 characters
// as typed, upper-cased, blanks allowed. False when the text is not a label
// DOS allows.
bool LabelFormOf(std::string_view text, PaddedName& label);

}  // namespace stashfix::core
