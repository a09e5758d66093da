// The size of the PC's text screen and one of its cells: a code page 437
// character and an attribute byte.
#pragma once

#include <cstdint>

#include "platform/core/namespaces.h"

namespace stashfix::pc {

constexpr int ScreenRows = 25;
constexpr int ScreenColumns = 80;

// A cell's colours are numbers (0-15, background 0-7), as the attribute byte
// holds them.
struct ScreenCell {
  std::uint8_t Character = ' ';
  std::uint8_t Attribute = 0x07;
  int Foreground() const { return Attribute & 0x0F; }
  int Background() const { return (Attribute >> 4) & 0x07; }
  bool Blinking() const { return (Attribute & 0x80) != 0; }
};

}  // namespace stashfix::pc
