// The 80 x 25 cell model of the colour text screen. Every primitive works on
// the cells; the terminal display, when there is one, shows them.
#include "platform/pc/screen.h"

#include <algorithm>
#include <array>

#include "platform/core/codepage.h"
#include "platform/core/interrupt.h"
#include "platform/pc/screen_cells.h"
#include "platform/pc/terminal_display.h"

namespace stashfix::pc {

namespace {

// The cells and the cursor are kept in screen_cells.h, where the terminal
// display reads them.
auto& Cells = TheScreenCells.Cells;
int& CursorRowNow = TheScreenCells.CursorRow;
int& CursorColumnNow = TheScreenCells.CursorColumn;
bool& CursorShown = TheScreenCells.CursorShown;
std::uint64_t& Generation = TheScreenCells.Generation;
std::uint8_t CurrentAttribute = 0x07;

ScreenCell& CellAt(int row, int column) {
  return Cells[static_cast<size_t>((row - 1) * ScreenColumns + (column - 1))];
}

// After every primitive: the display may draw a frame, and an interrupt ends
// even a long run of writes.
void NoteScreenChanged() {
  ++Generation;
  if (TerminalDisplayIsOpen())
    RefreshTerminalDisplay(false);
  CheckInterrupt();
}

void ScrollUp() {
  std::copy(Cells.begin() + ScreenColumns, Cells.end(), Cells.begin());
  std::fill(Cells.end() - ScreenColumns, Cells.end(), ScreenCell{' ', CurrentAttribute});
}

void NextRow() {
  CursorColumnNow = 1;
  if (CursorRowNow == ScreenRows) {
    ScrollUp();
  } else {
    ++CursorRowNow;
  }
}

}  // namespace

std::uint8_t ColourAttribute(Colour foreground, Colour background) {
  const int foregroundNumber = static_cast<int>(foreground);
  const int backgroundNumber = static_cast<int>(background);
  return static_cast<std::uint8_t>((foregroundNumber & 0x0F) | ((backgroundNumber & 0x07) << 4) |
                                   (foregroundNumber >= 16 ? 0x80 : 0));
}

std::uint8_t CurrentColourAttribute() {
  return CurrentAttribute;
}

void SetColour(Colour foreground, Colour background) {
  CurrentAttribute = ColourAttribute(foreground, background);
}

void MoveCursor(int row, int column) {
  CursorRowNow = std::clamp(row, 1, ScreenRows);
  CursorColumnNow = std::clamp(column, 1, ScreenColumns);
  NoteScreenChanged();
}

void WriteText(std::string_view text) {
  for (const char character : text) {
    CellAt(CursorRowNow, CursorColumnNow) =
        ScreenCell{static_cast<std::uint8_t>(character), CurrentAttribute};
    // Writing column 80 moves the cursor at once to the next row.
    if (CursorColumnNow == ScreenColumns) {
      NextRow();
    } else {
      ++CursorColumnNow;
    }
  }
  NoteScreenChanged();
}

void WriteInColour(Colour foreground, Colour background, std::string_view text) {
  SetColour(foreground, background);
  WriteText(text);
}

void EndLine() {
  NextRow();
  NoteScreenChanged();
}

void ClearScreen() {
  Cells.fill(ScreenCell{' ', CurrentAttribute});
  CursorRowNow = 1;
  CursorColumnNow = 1;
  NoteScreenChanged();
}

void ShowCursor() {
  CursorShown = true;
  NoteScreenChanged();
}

void HideCursor() {
  CursorShown = false;
  NoteScreenChanged();
}

std::string Blanks(int count) {
  return std::string(static_cast<size_t>(std::max(count, 0)), ' ');
}

std::string Repeat(int count, char character) {
  return std::string(static_cast<size_t>(std::max(count, 0)), character);
}

bool ScreenFrameDue() {
  return TerminalFrameDue();
}

int CursorRow() {
  return CursorRowNow;
}
int CursorColumn() {
  return CursorColumnNow;
}

ScreenCell ReadCell(int row, int column) {
  if (row < 1 || row > ScreenRows || column < 1 || column > ScreenColumns)
    return ScreenCell{};
  return CellAt(row, column);
}

std::string ScreenRowText(int row) {
  std::string text;
  for (int column = 1; column <= ScreenColumns; ++column) {
    text += static_cast<char>(ReadCell(row, column).Character);
  }
  return text;
}

std::vector<std::string> ScreenLines() {
  std::vector<std::string> lines;
  for (int row = 1; row <= ScreenRows; ++row) {
    std::string text = ScreenRowText(row);
    // A zero byte shows as a blank, so it is trimmed like one.
    const auto last = text.find_last_not_of(std::string_view(" \0", 2));
    text.resize(last == std::string::npos ? 0 : last + 1);
    lines.push_back(Cp437ToUtf8(text));
  }
  return lines;
}

bool CursorIsVisible() {
  return CursorShown;
}

void ResetScreen() {
  CurrentAttribute = 0x07;
  Cells.fill(ScreenCell{' ', CurrentAttribute});
  CursorRowNow = 1;
  CursorColumnNow = 1;
  CursorShown = false;
  ++Generation;
}

}  // namespace stashfix::pc
