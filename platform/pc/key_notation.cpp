// The --keys notation, read into the keyboard's codes.
#include "platform/pc/key_notation.h"

#include "platform/pc/keyboard.h"

namespace stashfix::pc {

// Reads the notation once from left to right, appending each key's code to DosKeys; the first
// fault returns at once with DosKeys empty, so no partly read keys come back.
ParsedKeys ParseKeyNotation(std::string_view notation) {
  ParsedKeys parsed;
  std::string& keys = parsed.DosKeys;
  for (size_t at = 0; at < notation.size(); ++at) {
    const char character = notation[at];
    if (character == '\\') {
      if (at + 1 >= notation.size())
        return ParsedKeys{{}, "a lone \\ at the end of the keys"};
      // Stepping onto the escaped character keeps the second backslash of a pair from starting
      // another escape.
      const char escaped = notation[++at];
      if (escaped == 'e') {
        keys += EscKey;
      } else if (escaped == 'r') {
        keys += EnterKey;
      } else if (escaped == '\\') {
        keys += '\\';
      } else {
        return ParsedKeys{{}, std::string("unknown key escape \\") + escaped};
      }
    } else if (character == '{') {
      const size_t close = notation.find('}', at);
      if (close == std::string_view::npos)
        return ParsedKeys{{}, "a { without its }"};
      // For {Up} at 0, close is 3, so the name is the 2 characters from 1.
      const std::string_view name = notation.substr(at + 1, close - at - 1);
      const unsigned char scanCode = ScanCodeOf(name);
      if (scanCode == 0)
        return ParsedKeys{{}, "unknown key name {" + std::string(name) + "}"};
      keys += ExtendedKeyCode(scanCode);
      // The loop's own step then moves past the brace.
      at = close;
    } else {
      // A } with no { before it is typed as itself.
      keys += character;
    }
  }
  return parsed;
}

}  // namespace stashfix::pc
