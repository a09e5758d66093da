// The screen's cells as the terminal display reads them (inside platform/ only).
#pragma once

#include <cstdint>

#include "platform/pc/screen.h"

// Row-major, ScreenRows x ScreenColumns.
const ScreenCell* ScreenCellData();
// Goes up by one on every change of a cell, the cursor or its visibility.
std::uint64_t ScreenGeneration();
