// The program's command tail: what DOS hands the program after its name.
#pragma once

#include <string>

#include "platform/core/namespaces.h"

namespace stashfix::pc {

void SetCommandTail(std::string tail);  // at most 127 characters are kept
std::string ReadCommandTail();

}  // namespace stashfix::pc
