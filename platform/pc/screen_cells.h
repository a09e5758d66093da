// The screen's cells, cursor and count of changes: the store that the
// screen's operations (screen.h) write and the terminal display reads
// (inside platform/ only).
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/namespaces.h"
#include "platform/pc/screen_cell.h"

namespace stashfix::pc {

struct ScreenCells {
  std::array<ScreenCell, ScreenRows * ScreenColumns> Cells{};  // row-major
  int CursorRow = 1;
  int CursorColumn = 1;
  bool CursorShown = false;
  // Goes up by one on every change of a cell, the cursor or its visibility.
  std::uint64_t Generation = 0;
};

// The screen.
extern ScreenCells TheScreenCells;

// Row-major, ScreenRows x ScreenColumns.
const ScreenCell* ScreenCellData();
// Goes up by one on every change of a cell, the cursor or its visibility.
std::uint64_t ScreenGeneration();

}  // namespace stashfix::pc
