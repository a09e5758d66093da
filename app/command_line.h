// The command line of stashfix, and the whole program as one call.
#pragma once

#include <string>
#include <vector>

#include "platform/core/namespaces.h"

namespace stashfix::app {

// Runs the program with the given arguments (without the program name) and
// returns its exit status: 0 normal end, 1 ended by an error, 2 bad options,
// 130 interrupted. Tests call it in-process with --headless and --keys.
int RunStashfix(const std::vector<std::string>& arguments);

}  // namespace stashfix::app
