// The drive to map, chosen by "/" and a drive letter in the command tail.
#pragma once

#include <string_view>

#include "platform/core/namespaces.h"

namespace stashfix::app {

constexpr std::string_view AcceptedDriveLetters = "CDEFGHIJKLMNOPQR";

// Reads the command tail; when it names an accepted drive whose root holds a
// file, makes that drive current. Shows nothing, never fails.
void ChooseStartDrive();

}  // namespace stashfix::app
