// Keys as the terminal library reports them, turned into the PC's key codes.
#include "platform/pc/key_decoder.h"

#include <curses.h>

#include <string_view>

#include "platform/core/codepage.h"
#include "platform/pc/key_codes.h"

namespace stashfix::pc {

namespace {

// The terminal library's codes of the PC's extended keys (the keypad's corner
// keys too), by their names in the keyboard's table.
struct TerminalKey {
  int CursesKey;
  unsigned char ScanCode;
};

constexpr TerminalKey TerminalKeys[] = {
    {KEY_UP, ScanCodeOf("Up")},      {KEY_DOWN, ScanCodeOf("Down")},
    {KEY_LEFT, ScanCodeOf("Left")},  {KEY_RIGHT, ScanCodeOf("Right")},
    {KEY_HOME, ScanCodeOf("Home")},  {KEY_END, ScanCodeOf("End")},
    {KEY_PPAGE, ScanCodeOf("PgUp")}, {KEY_NPAGE, ScanCodeOf("PgDn")},
    {KEY_IC, ScanCodeOf("Ins")},     {KEY_DC, ScanCodeOf("Del")},
    {KEY_F(1), ScanCodeOf("F1")},    {KEY_F(2), ScanCodeOf("F2")},
    {KEY_F(3), ScanCodeOf("F3")},    {KEY_F(4), ScanCodeOf("F4")},
    {KEY_F(5), ScanCodeOf("F5")},    {KEY_F(6), ScanCodeOf("F6")},
    {KEY_F(7), ScanCodeOf("F7")},    {KEY_F(8), ScanCodeOf("F8")},
    {KEY_F(9), ScanCodeOf("F9")},    {KEY_F(10), ScanCodeOf("F10")},
    {KEY_F(11), ScanCodeOf("F11")},  {KEY_F(12), ScanCodeOf("F12")},
    {KEY_A1, ScanCodeOf("Home")},    {KEY_A3, ScanCodeOf("PgUp")},
    {KEY_C1, ScanCodeOf("End")},     {KEY_C3, ScanCodeOf("PgDn")},
};

// Ctrl+@, the one ordinary key whose character is zero: the PC reports it as
// an extended key with this scan code.
constexpr unsigned char CtrlAtScanCode = 3;
constexpr std::string_view BackspaceKey = "\b";

}  // namespace

std::string DecodeTerminalKey(bool isFunctionKey, int code) {
  if (isFunctionKey) {
    for (const TerminalKey& key : TerminalKeys) {
      if (key.CursesKey == code)
        return ExtendedKeyCode(key.ScanCode);
    }
    if (code == KEY_ENTER)
      return std::string(EnterKey);
    if (code == KEY_BACKSPACE)
      return std::string(BackspaceKey);
    return "";
  }
  if (code < 0 || code > 0x10FFFF)
    return "";
  if (code == 0)
    return ExtendedKeyCode(CtrlAtScanCode);
  if (code == 0x7F)
    return std::string(BackspaceKey);
  if (code < 0x80)
    return std::string(1, static_cast<char>(code));
  // A character cp437 does not have gives no key.
  const char cp437 = Cp437CharOf(static_cast<char32_t>(code));
  if (cp437 == '?')
    return "";
  return std::string(1, cp437);
}

}  // namespace stashfix::pc
