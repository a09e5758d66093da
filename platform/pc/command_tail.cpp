/*
 * Holds one process-wide string, empty until set; reads return a copy.
 */
#include "platform/pc/command_tail.h"

#include <utility>

namespace stashfix::pc {

namespace {
std::string Tail;
}

void SetCommandTail(std::string tail) {
  // A 130-character tail loses its last three.
  if (tail.size() > 127)
    tail.resize(127);
  Tail = std::move(tail);
}

std::string ReadCommandTail() {
  return Tail;
}

}  // namespace stashfix::pc
