// The title screen that every screen of the program starts from.
#pragma once

#include "platform/core/namespaces.h"

namespace stashfix::run {

// Clears the screen in white on blue and draws the title bar on row 1; leaves
// the colour at white on blue and the cursor at row 3, column 1.
void DrawTitleScreen();

}  // namespace stashfix::run
