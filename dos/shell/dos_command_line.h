// The command line of stashfix-dos, and the whole program as one call.
#pragma once

#include <string>
#include <vector>

#include "platform/core/namespaces.h"

namespace stashfix::dos {

// Runs stashfix-dos with the given arguments (without the program name):
// with "/C" and a line, that line, ending with its exit code; without, the
// prompt until EXIT or the end of input. Returns 2 for options that cannot
// be used (one line on standard error says why).
int RunStashfixDos(const std::vector<std::string>& arguments);

}  // namespace stashfix::dos
