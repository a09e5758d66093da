// The PC's 80 x 25 colour text screen: cells of a code page 437 character
// and an attribute byte, a cursor and a current colour pair.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int ScreenRows = 25;
constexpr int ScreenColumns = 80;

// Foreground 0-15 (16 or more: colour - 16, blinking), background 0-7.
void SetColour(int foreground, int background);
// Row 1-25, column 1-80.
void MoveCursor(int row, int column);
// Writes cp437 bytes at the cursor in the current colour. Writing column 80
// moves the cursor to column 1 of the next row; past row 25 the screen
// scrolls up one row.
void WriteText(std::string_view text);
// SetColour, then WriteText: the pair stays set afterwards.
void WriteInColour(int foreground, int background, std::string_view text);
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

// The attribute byte of a colour pair: foreground bits 0-3, background 4-6,
// blink bit 7.
std::uint8_t ColourAttribute(int foreground, int background);

// Test hooks.
struct ScreenCell {
  std::uint8_t Character = ' ';
  std::uint8_t Attribute = 0x07;
  int Foreground() const { return Attribute & 0x0F; }
  int Background() const { return (Attribute >> 4) & 0x07; }
  bool Blinking() const { return (Attribute & 0x80) != 0; }
};
ScreenCell ReadCell(int row, int column);
// One row's 80 characters as cp437 bytes.
std::string ScreenRowText(int row);
// The 25 rows as UTF-8 text, trailing blanks removed (for screen logs and messages).
std::vector<std::string> ScreenLines();
bool CursorIsVisible();
// Blank 7-on-0 screen, cursor 1,1 hidden, colour 7 on 0.
void ResetScreen();
