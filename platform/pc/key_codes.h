// The PC's key codes as DOS reports them: one character for an ordinary key,
// a zero character and the scan code for an extended key; the extended keys
// by name, as --keys writes them.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/namespaces.h"

namespace stashfix::pc {

// The codes of the keys the program answers. An ordinary key is its
// character; an extended key is a zero character and its scan code.
constexpr std::string_view EscKey = "\x1b";
constexpr std::string_view EnterKey = "\r";

// The extended keys the keyboard reports and --keys names, with their scan codes.
struct ExtendedKey {
  std::string_view Name;  // as --keys writes it between braces
  unsigned char ScanCode;
};
inline constexpr ExtendedKey ExtendedKeys[] = {
    {"Up", 72},   {"Down", 80}, {"Left", 75}, {"Right", 77}, {"Home", 71}, {"End", 79},
    {"PgUp", 73}, {"PgDn", 81}, {"Ins", 82},  {"Del", 83},   {"F1", 59},   {"F2", 60},
    {"F3", 61},   {"F4", 62},   {"F5", 63},   {"F6", 64},    {"F7", 65},   {"F8", 66},
    {"F9", 67},   {"F10", 68},  {"F11", 133}, {"F12", 134},
};

// The scan code of the extended key called name; 0 when there is none.
constexpr unsigned char ScanCodeOf(std::string_view name) {
  for (const ExtendedKey& key : ExtendedKeys) {
    if (key.Name == name)
      return key.ScanCode;
  }
  return 0;
}

// An extended key's code as PollKey returns it: a zero and the scan code.
inline std::string ExtendedKeyCode(unsigned char scanCode) {
  return std::string(1, '\0') + static_cast<char>(scanCode);
}

}  // namespace stashfix::pc
