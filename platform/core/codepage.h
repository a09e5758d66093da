// Code page 437, the PC's character set, and its Unicode glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/namespaces.h"

namespace stashfix::core {

// The glyph of a cp437 byte (0x01-0x1F and 0x7F as their graphic glyphs, 0x00 as a blank).
char32_t Cp437CodePoint(std::uint8_t byte);
// cp437 bytes to UTF-8 text.
std::string Cp437ToUtf8(std::string_view cp437);
// The cp437 byte whose glyph is codePoint (ASCII and control codes are
// themselves); '?' when cp437 has no such character.
char Cp437CharOf(char32_t codePoint);
// The code point of the UTF-8 character at text[at], or -1 when the bytes
// there start no valid character (a stray or missing continuation byte, an
// overlong form, a surrogate, past U+10FFFF); at moves past it (past one byte
// when it is not valid).
long DecodeUtf8(std::string_view text, std::size_t& at);
// UTF-8 text to cp437 bytes; a character cp437 does not have becomes '?'.
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace stashfix::core
