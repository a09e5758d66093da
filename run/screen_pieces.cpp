// The window frames and the directory line.
#include "run/screen_pieces.h"

namespace stashfix::run {

namespace {

enum class BoxEdge { Top, Bottom };

// One rule of a frame from row, left: ╒═…═╕ or ╘═…═╛ with innerWidth rules.
void DrawBoxEdge(int row, int left, int innerWidth, BoxEdge edge, Colour foreground,
                 Colour background) {
  const bool top = edge == BoxEdge::Top;
  MoveCursor(row, left);
  WriteInColour(foreground, background,
                (top ? BoxTopLeft : BoxBottomLeft) + Repeat(innerWidth, BoxRule) +
                    (top ? BoxTopRight : BoxBottomRight));
}

}  // namespace

void DrawBox(const BoxArea& area, Colour foreground, Colour background) {
  DrawBoxEdge(area.Top, area.Left, area.InnerWidth, BoxEdge::Top, foreground, background);
  for (int row = area.Top + 1; row <= area.Top + area.InnerRows; ++row) {
    MoveCursor(row, area.Left);
    WriteText(BoxSide + Blanks(area.InnerWidth) + BoxSide);
  }
  DrawBoxEdge(area.Top + area.InnerRows + 1, area.Left, area.InnerWidth, BoxEdge::Bottom,
              foreground, background);
}

void DrawShadedBox(const BoxArea& area, Colour foreground, Colour background,
                   Colour shadeForeground, Colour shadeBackground) {
  DrawBoxEdge(area.Top, area.Left, area.InnerWidth, BoxEdge::Top, foreground, background);
  for (int row = area.Top + 1; row <= area.Top + area.InnerRows; ++row) {
    MoveCursor(row, area.Left);
    WriteInColour(foreground, background, std::string(1, BoxSide));
    WriteInColour(shadeForeground, shadeBackground, Repeat(area.InnerWidth, LightShade));
    WriteInColour(foreground, background, std::string(1, BoxSide));
  }
  DrawBoxEdge(area.Top + area.InnerRows + 1, area.Left, area.InnerWidth, BoxEdge::Bottom,
              foreground, background);
}

std::string PathAfterDrive(const std::string& path) {
  return path.size() > 2 ? path.substr(2) : std::string();
}

std::size_t RoomToRowEnd(int column) {
  return static_cast<std::size_t>(ScreenColumns - column + 1);
}

void WriteDirectoryLine(int row, const std::string& path) {
  const std::string shown = path.substr(0, RoomToRowEnd(1));
  MoveCursor(row, 1);
  WriteInColour(Colour::White, Colour::Blue, shown.substr(0, 2));
  WriteInColour(Colour::LightCyan, Colour::Blue, PathAfterDrive(shown));
  EndLine();
}

}  // namespace stashfix::run
