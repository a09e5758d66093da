// Upper-casing as DOS does it.
#include "platform/core/ascii_text.h"

namespace stashfix::core {

std::string ToUpper(std::string_view text) {
  std::string upper(text);
  for (char& character : upper)
    character = UpperAscii(character);
  return upper;
}

}  // namespace stashfix::core
