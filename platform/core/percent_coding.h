// Percent-coding of the bytes of a text, as the drive table and the files of
// long names keep texts that may hold any byte: each byte that the format's
// rule does not keep plain is written as '%' and two upper-case hex digits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/ascii_text.h"
#include "platform/core/namespaces.h"

namespace stashfix::core {

// The text with every byte for which keepsPlain(byte) is false as %XX.
template <typename KeepsPlain>
std::string PercentEncoded(std::string_view text, KeepsPlain keepsPlain) {
  constexpr char hexDigits[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (keepsPlain(byte)) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += hexDigits[byte >> 4];
      encoded += hexDigits[byte & 0x0F];
    }
  }
  return encoded;
}

// The bytes of an encoded text; none when it holds a byte that the rule
// would have encoded, or a '%' without two hex digits after it.
template <typename KeepsPlain>
std::optional<std::string> PercentDecoded(std::string_view text, KeepsPlain keepsPlain) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      if (!keepsPlain(static_cast<unsigned char>(text[i])))
        return std::nullopt;
      decoded += text[i];
      continue;
    }
    const int high = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : -1;
    if (high < 0 || low < 0)
      return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

}  // namespace stashfix::core
