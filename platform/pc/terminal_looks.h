// How the screen's cells are shown on a terminal that lacks something
// (inside platform/ only): the VT100 line-drawing set and plain ASCII where
// the locale cannot encode a character's glyph, and the looks of a
// monochrome adapter where the terminal has no colours or the user asks for
// none (NO_COLOR).
#pragma once

#include <cstdint>

#include "platform/core/namespaces.h"

namespace stashfix::pc {

// The VT100 line-drawing character that stands for a cp437 character (the
// letter of ncurses' ACS_ names: 'q' a horizontal line, 'l' an upper left
// corner, 'a' a shade, ...), or 0 when none does. Double lines become single.
char LineDrawingLetterOf(std::uint8_t cp437);

// A plain ASCII character for a cp437 character: itself from 0x20 to 0x7E, a
// letter without its accent for the accented ones, a close sign for a few
// others, else '?'.
char AsciiStandInOf(std::uint8_t cp437);

// A PC attribute as a monochrome adapter shows it: light on dark, reversed
// where the background is a light colour (green, cyan, brown, light grey),
// bright foregrounds bold, blink as blink.
struct MonochromeLook {
  bool Reverse = false;
  bool Bold = false;
  bool Blink = false;
};
MonochromeLook MonochromeLookOf(std::uint8_t attribute);

// True when the environment's NO_COLOR is set and not empty: the user wants
// no colours, and the screen is shown as on a terminal without them.
bool NoColourWanted();

}  // namespace stashfix::pc
