// DOS 8.3 names: padded form, matching, display form.
#include "platform/core/dos_names.h"

#include "platform/core/ascii_text.h"

#include <array>
#include <cstring>

namespace stashfix::core {

namespace {

void FillField(std::string_view part, char* field, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i)
    field[i] = ' ';
  for (std::size_t i = 0; i < width && i < part.size(); ++i) {
    if (part[i] == '*') {
      for (std::size_t j = i; j < width; ++j)
        field[j] = '?';
      return;
    }
    field[i] = UpperAscii(part[i]);
  }
}

}  // namespace

std::string DriveName(char letter) {
  return std::string{UpperAscii(letter), ':'};
}

std::string DriveRootPath(char letter) {
  return std::string{UpperAscii(letter), ':', '\\'};
}

PaddedName PaddedFormOf(std::string_view name) {
  PaddedName padded{};
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  FillField(base, padded.data(), 8);
  FillField(extension, padded.data() + 8, 3);
  return padded;
}

bool PaddedNameMatches(const PaddedName& pattern, const PaddedName& entry) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && UpperAscii(pattern[i]) != UpperAscii(entry[i]))
      return false;
  }
  return true;
}

std::string DisplayNameOf(const PaddedName& stored) {
  std::size_t baseLength = 8;
  while (baseLength > 0 && stored[baseLength - 1] == ' ')
    --baseLength;
  std::size_t extensionLength = 3;
  while (extensionLength > 0 && stored[8 + extensionLength - 1] == ' ')
    --extensionLength;
  // A name of eleven blanks is a name too: it is given as one blank, which
  // names the same entry again in a path, so that it is never taken for the
  // end of a listing.
  if (baseLength == 0 && extensionLength == 0)
    return " ";
  // Made in place and handed over in one piece: a walk asks for the names
  // of every entry it lists.
  std::array<char, 12> text{};
  std::memcpy(text.data(), stored.data(), 8);
  std::size_t length = baseLength;
  if (extensionLength > 0) {
    text[length++] = '.';
    std::memcpy(text.data() + length, stored.data() + 8, 3);
    length += extensionLength;
  }
  return std::string(text.data(), length);
}

bool IsDosNameCharacter(unsigned char c) {
  if (c < 0x20 || c == 0x7F)
    return false;
  return std::strchr(" \"*+,./:;<=>?[\\]|", c) == nullptr;
}

bool IsValidDosName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3)
    return false;
  for (std::string_view part : {base, extension}) {
    for (char c : part) {
      if (!IsDosNameCharacter(static_cast<unsigned char>(c)))
        return false;
    }
  }
  return true;
}

bool LabelFormOf(std::string_view text, PaddedName& label) {
  if (text.find('.') != std::string_view::npos) {
    if (!IsValidDosName(text))
      return false;
    label = PaddedFormOf(text);
    return true;
  }
  if (text.empty() || text.size() > label.size())
    return false;
  label.fill(' ');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c != ' ' && !IsDosNameCharacter(c))
      return false;
    label[i] = UpperAscii(text[i]);
  }
  return true;
}

}  // namespace stashfix::core
