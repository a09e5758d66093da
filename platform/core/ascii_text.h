// ASCII text as DOS reads it: upper-casing of the ASCII letters only, so
// that code page 437 letters and the zero of an extended key stay what they
// are; hex digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/namespaces.h"

namespace stashfix::core {

constexpr char UpperAscii(char character) {
  return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A')
                                              : character;
}

// The eight bytes of word with the ASCII letters a-z upper-cased, all at
// once: each byte is first lifted to 0x80 or more, so that taking 'a' (or
// 'z' + 1) from it never borrows from its neighbour, and its top bit then
// tells whether it is that far or further.
inline std::uint64_t UpperAsciiBytes(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t topBits = ones * 0x80;
  const std::uint64_t lifted = word | topBits;
  const std::uint64_t fromA = lifted - ones * 'a';
  const std::uint64_t pastZ = lifted - ones * ('z' + 1);
  const std::uint64_t lower = fromA & ~pastZ & ~word & topBits;
  return word - (lower >> 2);  // 0x80 >> 2 is the 0x20 between the cases
}

// The value of a hex digit (either case), or -1.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// Letters a-z become A-Z; other characters stay.
std::string ToUpper(std::string_view text);

}  // namespace stashfix::core
