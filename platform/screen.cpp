// Placeholder until the screen lands.
#include "platform/screen.h"
#include <stdexcept>
#define NOT_BUILT(name) throw std::logic_error("not built yet: " name)
void SetColour(int, int) {}
void MoveCursor(int, int) {}
void WriteText(std::string_view) {}
void EndLine() {}
void ClearScreen() {}
void ShowCursor() {}
void HideCursor() {}
std::string Blanks(int count) { return std::string(static_cast<size_t>(count), ' '); }
std::string Repeat(int count, char c) { return std::string(static_cast<size_t>(count), c); }
int CursorRow() { return 1; }
int CursorColumn() { return 1; }
std::uint8_t ColourAttribute(int f, int b) { return static_cast<std::uint8_t>((f & 15) | ((b & 7) << 4) | (f >= 16 ? 0x80 : 0)); }
ScreenCell ReadCell(int, int) { NOT_BUILT("ReadCell"); }
std::string ScreenRowText(int) { NOT_BUILT("ScreenRowText"); }
std::vector<std::string> ScreenLines() { return {}; }
bool CursorIsVisible() { return false; }
void ResetScreen() {}
