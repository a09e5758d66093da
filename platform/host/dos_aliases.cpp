// DOS names and 8.3 aliases for host names.
#include "platform/host/dos_aliases.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "platform/core/ascii_text.h"
#include "platform/core/codepage.h"
#include "platform/core/drive_directory.h"

namespace stashfix::host {

namespace {

// The most "~N" an alias may carry: "X~999999" fills eight characters.
constexpr int MaxAliasNumber = 999999;
constexpr std::size_t BasisLength = 6;
constexpr std::size_t ExtensionLength = 3;
constexpr char ReplacementCharacter = '_';

// The cp437 byte of a code point, or nothing when cp437 has no such character.
std::optional<char> Cp437ByteOf(long code) {
  if (code < 0)
    return std::nullopt;
  const char byte = Cp437CharOf(static_cast<char32_t>(code));
  if (byte == '?' && code != '?')
    return std::nullopt;
  return byte;
}

// True when every byte of text is ASCII, which cp437 holds as it is.
bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  }
  return true;
}

// The host name in cp437, each character that cp437 lacks (and each byte
// that is not UTF-8) as the replacement character: what an alias is made from.
std::string Cp437Approximation(std::string_view hostName) {
  if (IsAscii(hostName))
    return std::string(hostName);
  std::string text;
  for (std::size_t at = 0; at < hostName.size();)
    text += Cp437ByteOf(DecodeUtf8(hostName, at)).value_or(ReplacementCharacter);
  return text;
}

// True when name is a DOS name exactly as written: valid, upper-case, and
// given back the same by its padded form ("NAME." is not, it shows as "NAME").
bool IsExactDosName(const std::string& name) {
  return IsValidDosName(name) && DisplayNameOf(PaddedFormOf(name)) == name;
}

// One part of an alias: blanks and dots left out, characters DOS does not
// allow replaced, ASCII letters upper-cased.
std::string AliasPart(std::string_view text) {
  std::string part;
  for (const char c : text) {
    if (c == ' ' || c == '.')
      continue;
    part +=
        IsDosNameCharacter(static_cast<unsigned char>(c)) ? UpperAscii(c) : ReplacementCharacter;
  }
  return part;
}

// The basis of a name's aliases: up to six characters of what comes before
// the last dot (leading dots do not start an extension: ".profile" has
// none), and up to three of what follows it.
struct AliasBasis {
  std::string Base;
  std::string Extension;
};

AliasBasis AliasBasisOf(std::string_view hostName) {
  std::string text = Cp437Approximation(hostName);
  text.erase(0, text.find_first_not_of('.'));
  const std::size_t dot = text.rfind('.');
  AliasBasis basis;
  basis.Base = AliasPart(dot == std::string::npos ? text : text.substr(0, dot));
  if (dot != std::string::npos)
    basis.Extension = AliasPart(text.substr(dot + 1)).substr(0, ExtensionLength);
  basis.Base = basis.Base.substr(0, BasisLength);
  if (basis.Base.empty())
    basis.Base = std::string(1, ReplacementCharacter);
  return basis;
}

PaddedName AliasOf(const AliasBasis& basis, int number) {
  const std::string tail = "~" + std::to_string(number);
  std::string name = basis.Base.substr(0, 8 - tail.size()) + tail;
  if (!basis.Extension.empty())
    name += "." + basis.Extension;
  return PaddedFormOf(name);
}

}  // namespace

std::optional<std::string> Cp437OfHostName(std::string_view hostName) {
  if (IsAscii(hostName))
    return std::string(hostName);
  std::string text;
  text.reserve(hostName.size());
  for (std::size_t at = 0; at < hostName.size();) {
    const std::optional<char> byte = Cp437ByteOf(DecodeUtf8(hostName, at));
    if (!byte)
      return std::nullopt;
    text += *byte;
  }
  return text;
}

bool IsAliasOf(const PaddedName& dosName, std::string_view hostName) {
  const std::optional<std::string> cp437 = Cp437OfHostName(hostName);
  if (!cp437)
    return true;
  const std::string upper = ToUpper(*cp437);
  return !IsExactDosName(upper) || PaddedFormOf(upper) != dosName;
}

std::string HostNameOfDosName(const PaddedName& name) {
  return Cp437ToUtf8(DisplayNameOf(name));
}

std::size_t DosNameSet::NameHash::operator()(const PaddedName& name) const {
  std::uint64_t head = 0;
  std::memcpy(&head, name.data(), 8);
  std::uint32_t tail = 0;
  std::memcpy(&tail, name.data() + 8, 3);
  return static_cast<std::size_t>((head ^ (std::uint64_t{tail} << 17)) * 0x9E3779B97F4A7C15ULL >>
                                  16);
}

bool DosNameSet::Holds(const PaddedName& name) const {
  return Names.count(MatchNameOf(name)) != 0;
}

void DosNameSet::Add(const PaddedName& name) {
  Names.insert(MatchNameOf(name));
}

void DosNameSet::Remove(const PaddedName& name) {
  Names.erase(MatchNameOf(name));
}

std::vector<std::optional<PaddedName>> AssignDosNames(const std::vector<std::string>& hostNames,
                                                      DosNameSet& taken) {
  std::vector<std::optional<PaddedName>> names(hostNames.size());
  std::vector<std::optional<std::string>> cp437(hostNames.size());
  std::vector<bool> exact(hostNames.size(), false);
  for (std::size_t i = 0; i < hostNames.size(); ++i) {
    cp437[i] = Cp437OfHostName(hostNames[i]);
    exact[i] = cp437[i] && IsExactDosName(*cp437[i]);
  }
  taken.Names.reserve(taken.Names.size() + hostNames.size());
  const auto claim = [&](std::size_t i, const std::string& name) {
    const PaddedName padded = PaddedFormOf(name);
    if (taken.Holds(padded))
      return;
    names[i] = padded;
    taken.Add(padded);
  };
  // Names that are their own DOS names first, so that no alias or
  // upper-cased name can take one of them.
  for (std::size_t i = 0; i < hostNames.size(); ++i) {
    if (exact[i])
      claim(i, *cp437[i]);
  }
  for (std::size_t i = 0; i < hostNames.size(); ++i) {
    if (names[i] || !cp437[i] || exact[i])
      continue;
    const std::string upper = ToUpper(*cp437[i]);
    if (IsExactDosName(upper))
      claim(i, upper);
  }
  // The next number to try for each basis, so that a directory of many
  // names of one basis is named in one pass.
  std::unordered_map<std::string, int> nextNumber;
  for (std::size_t i = 0; i < hostNames.size(); ++i) {
    if (names[i])
      continue;
    const AliasBasis basis = AliasBasisOf(hostNames[i]);
    int& number = nextNumber.try_emplace(basis.Base + "." + basis.Extension, 1).first->second;
    while (number <= MaxAliasNumber && taken.Holds(AliasOf(basis, number)))
      ++number;
    if (number > MaxAliasNumber)
      continue;
    names[i] = AliasOf(basis, number);
    taken.Add(*names[i]);
    ++number;
  }
  return names;
}

}  // namespace stashfix::host
