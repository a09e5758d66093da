// The pieces every screen of the program is drawn with: the window frames
// and the directory line of the listing and the backup windows.
#pragma once

#include <cstddef>
#include <string>

#include "platform/core/namespaces.h"
#include "platform/pc/screen.h"

namespace stashfix::run {

// The frame characters of code page 437.
constexpr char BoxTopLeft = '\xD5';      // ╒
constexpr char BoxTopRight = '\xB8';     // ╕
constexpr char BoxBottomLeft = '\xD4';   // ╘
constexpr char BoxBottomRight = '\xBE';  // ╛
constexpr char BoxRule = '\xCD';         // ═
constexpr char BoxSide = '\xB3';         // │
constexpr char LightShade = '\xB0';      // ░

// Where a frame stands: its top left corner, and the columns and rows inside it.
struct BoxArea {
  int Top = 1;
  int Left = 1;
  int InnerWidth = 0;
  int InnerRows = 0;
};

// A frame with blanks inside, all in its colours; the colours stay set and
// the cursor is left after the bottom right corner.
void DrawBox(const BoxArea& area, Colour foreground, Colour background);
// The same with the inside shaded (░) in the shade's colours.
void DrawShadedBox(const BoxArea& area, Colour foreground, Colour background,
                   Colour shadeForeground, Colour shadeBackground);

// The path without its drive letter and colon ("\UTIL\NEW" for "C:\UTIL\NEW").
std::string PathAfterDrive(const std::string& path);

// How many characters fit from column to the end of the row. A path longer
// than a row (deeper than DOS itself goes, but a FAT volume may hold it) is
// cut there, so that it never runs on into the next line or scrolls the screen.
std::size_t RoomToRowEnd(int column);

// Row, column 1: drive letter and colon in white on blue, the rest in light
// cyan on blue, then a line end, the whole cut at column 80. Nothing else on
// the row is cleared.
void WriteDirectoryLine(int row, const std::string& path);

}  // namespace stashfix::run
