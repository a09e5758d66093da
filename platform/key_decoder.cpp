#include "platform/key_decoder.h"

#include <curses.h>

#include "platform/codepage.h"

namespace {

struct ExtendedKey {
  int CursesKey;
  unsigned char ScanCode;
};

constexpr ExtendedKey ExtendedKeys[] = {
    {KEY_UP, 72},     {KEY_DOWN, 80},   {KEY_LEFT, 75},  {KEY_RIGHT, 77}, {KEY_HOME, 71},
    {KEY_END, 79},    {KEY_PPAGE, 73},  {KEY_NPAGE, 81}, {KEY_IC, 82},    {KEY_DC, 83},
    {KEY_F(1), 59},   {KEY_F(2), 60},   {KEY_F(3), 61},  {KEY_F(4), 62},  {KEY_F(5), 63},
    {KEY_F(6), 64},   {KEY_F(7), 65},   {KEY_F(8), 66},  {KEY_F(9), 67},  {KEY_F(10), 68},
    {KEY_F(11), 133}, {KEY_F(12), 134}, {KEY_A1, 71},    {KEY_A3, 73},    {KEY_C1, 79},
    {KEY_C3, 81},
};

std::string Extended(unsigned char scanCode) {
  return std::string(1, '\0') + static_cast<char>(scanCode);
}

std::string Utf8Of(char32_t codePoint) {
  std::string text;
  if (codePoint < 0x800) {
    text += static_cast<char>(0xC0 | (codePoint >> 6));
  } else if (codePoint < 0x10000) {
    text += static_cast<char>(0xE0 | (codePoint >> 12));
    text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (codePoint >> 18));
    text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  }
  text += static_cast<char>(0x80 | (codePoint & 0x3F));
  return text;
}

}  // namespace

std::string DecodeTerminalKey(bool isFunctionKey, int code) {
  if (isFunctionKey) {
    for (const ExtendedKey& key : ExtendedKeys) {
      if (key.CursesKey == code)
        return Extended(key.ScanCode);
    }
    if (code == KEY_ENTER)
      return "\r";
    if (code == KEY_BACKSPACE)
      return "\b";
    return "";
  }
  if (code < 0 || code > 0x10FFFF)
    return "";
  // Ctrl+@ is the one ordinary key whose character is zero; the PC reports it
  // as an extended key with scan code 3.
  if (code == 0)
    return Extended(3);
  if (code == 0x7F)
    return "\b";
  if (code < 0x80)
    return std::string(1, static_cast<char>(code));
  const std::string cp437 = Utf8ToCp437(Utf8Of(static_cast<char32_t>(code)));
  if (cp437 == "?")
    return "";
  return cp437;
}
