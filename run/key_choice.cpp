// Keys as the program offers them and reads them.
#include "run/key_choice.h"

#include "platform/core/ascii_text.h"
#include "platform/pc/keyboard.h"

namespace stashfix::run {

void WriteKeyInBrackets(std::string_view key, Colour bracketColour, Colour keyColour,
                        Colour background) {
  WriteInColour(bracketColour, background, "<");
  WriteInColour(keyColour, background, key);
  WriteInColour(bracketColour, background, ">");
}

std::string PollWholeKey() {
  std::string key;
  do {
    key = PollKey();
  } while (key.empty());
  return ToUpper(key);
}

}  // namespace stashfix::run
