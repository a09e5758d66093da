/*
 * Holds the one screen and gives readers its cells and change count.
 */
#include "platform/pc/screen_cells.h"

namespace stashfix::pc {

ScreenCells TheScreenCells;

const ScreenCell* ScreenCellData() {
  return TheScreenCells.Cells.data();
}
std::uint64_t ScreenGeneration() {
  return TheScreenCells.Generation;
}

}  // namespace stashfix::pc
