// The PC's 80 x 25 colour text screen: cells of a code page 437 character
// and an attribute byte, a cursor and a current colour pair.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The screen's size and its cells.
#include "platform/core/namespaces.h"
#include "platform/pc/screen_cell.h"

namespace stashfix::pc {

// The sixteen colours of the PC's text screen, by their numbers. Any of them
// can be a foreground; a background is one of the first eight.
enum class Colour : std::uint8_t {
  Black,
  Blue,
  Green,
  Cyan,
  Red,
  Magenta,
  Brown,
  LightGrey,
  DarkGrey,
  LightBlue,
  LightGreen,
  LightCyan,
  LightRed,
  LightMagenta,
  Yellow,
  White,
};

// The blinking foreground of a colour: its number plus 16, as the PC counts it.
constexpr Colour Blinking(Colour colour) {
  return static_cast<Colour>(static_cast<std::uint8_t>(colour) | 16);
}

// The colour pair of the text written from now on.
void SetColour(Colour foreground, Colour background);
// Row 1-25, column 1-80.
void MoveCursor(int row, int column);
// Writes cp437 bytes at the cursor in the current colour. Writing column 80
// moves the cursor to column 1 of the next row; past row 25 the screen
// scrolls up one row.
void WriteText(std::string_view text);
// SetColour, then WriteText: the pair stays set afterwards.
void WriteInColour(Colour foreground, Colour background, std::string_view text);
// Cursor to column 1 of the next row (scrolling past row 25).
void EndLine();
// All 25 rows blank in the current colour, cursor at row 1, column 1.
void ClearScreen();
void ShowCursor();
void HideCursor();
std::string Blanks(int count);
std::string Repeat(int count, char character);

int CursorRow();
int CursorColumn();

// True when a change of the screen now would be shown at once: a terminal
// shows the screen and its last frame is older than its frame interval
// (never in headless mode). A writer that keeps its changes back, such as
// the progress row, puts them on the screen then.
bool ScreenFrameDue();

// The attribute byte of a colour pair: foreground bits 0-3, background 4-6,
// blink bit 7.
std::uint8_t ColourAttribute(Colour foreground, Colour background);
// The attribute byte of the current colour pair: what text written now gets.
std::uint8_t CurrentColourAttribute();

// Test hooks.
ScreenCell ReadCell(int row, int column);
// One row's 80 characters as cp437 bytes.
std::string ScreenRowText(int row);
// The 25 rows as UTF-8 text, trailing blanks removed (for screen logs and messages).
std::vector<std::string> ScreenLines();
bool CursorIsVisible();
// A blank screen in light grey on black, that colour current, cursor 1,1 hidden.
void ResetScreen();

}  // namespace stashfix::pc
