#include "platform/pc/screen_cells.h"

ScreenCells TheScreenCells;

const ScreenCell* ScreenCellData() {
  return TheScreenCells.Cells.data();
}
std::uint64_t ScreenGeneration() {
  return TheScreenCells.Generation;
}
