// Keys as the terminal library reports them, turned into the PC's key codes.
#pragma once

#include <string>

#include "platform/core/namespaces.h"

namespace stashfix::pc {

// isFunctionKey: the code is one of the library's KEY_ codes; otherwise it is
// a character (a Unicode code point). Returns one character for an ordinary
// key, "\0" + scan code for an extended key, "" for a key the PC has no code for.
std::string DecodeTerminalKey(bool isFunctionKey, int code);

}  // namespace stashfix::pc
