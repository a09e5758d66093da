// Upper-casing as DOS does it: the ASCII letters only, so that code page 437
// letters and the zero of an extended key stay what they are.
#pragma once

#include <string>
#include <string_view>

constexpr char UpperAscii(char character) {
  return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A')
                                              : character;
}

// Letters a-z become A-Z; other characters stay.
std::string ToUpper(std::string_view text);
