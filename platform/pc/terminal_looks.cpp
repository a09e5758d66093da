#include "platform/pc/terminal_looks.h"

#include <cstdlib>
#include <string_view>

namespace stashfix::pc {

namespace {

struct LineDrawing {
  std::uint8_t Cp437;
  char Letter;
};

// The box-drawing block 0xB0-0xDF by the lines each character has, and the
// few other characters the line-drawing set holds.
constexpr LineDrawing LineDrawings[] = {
    {0xB0, 'a'},
    {0xB1, 'a'},
    {0xB2, 'h'},
    {0xB3, 'x'},
    {0xB4, 'u'},
    {0xB5, 'u'},
    {0xB6, 'u'},
    {0xB7, 'k'},
    {0xB8, 'k'},
    {0xB9, 'u'},
    {0xBA, 'x'},
    {0xBB, 'k'},
    {0xBC, 'j'},
    {0xBD, 'j'},
    {0xBE, 'j'},
    {0xBF, 'k'},
    {0xC0, 'm'},
    {0xC1, 'v'},
    {0xC2, 'w'},
    {0xC3, 't'},
    {0xC4, 'q'},
    {0xC5, 'n'},
    {0xC6, 't'},
    {0xC7, 't'},
    {0xC8, 'm'},
    {0xC9, 'l'},
    {0xCA, 'v'},
    {0xCB, 'w'},
    {0xCC, 't'},
    {0xCD, 'q'},
    {0xCE, 'n'},
    {0xCF, 'v'},
    {0xD0, 'v'},
    {0xD1, 'w'},
    {0xD2, 'w'},
    {0xD3, 'm'},
    {0xD4, 'm'},
    {0xD5, 'l'},
    {0xD6, 'l'},
    {0xD7, 'n'},
    {0xD8, 'n'},
    {0xD9, 'j'},
    {0xDA, 'l'},
    {0xDB, '0'},
    {0xDC, '0'},
    {0xDD, '0'},
    {0xDE, '0'},
    {0xDF, '0'},
    // Signs, arrows and bullets.
    {0xF8, 'f'},
    {0xF1, 'g'},
    {0xF3, 'y'},
    {0xF2, 'z'},
    {0xE3, '{'},
    {0x9C, '}'},
    {0xFA, '~'},
    {0xF9, '~'},
    {0x07, '~'},
    {0xFE, '~'},
    {0x04, '`'},
    {0x18, '-'},
    {0x1E, '-'},
    {0x19, '.'},
    {0x1F, '.'},
    {0x1A, '+'},
    {0x10, '+'},
    {0x1B, ','},
    {0x11, ','},
};

// 0x80-0xA5: the accented letters and currency signs, without their accents.
constexpr std::string_view AccentedStandIns = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounN";

struct StandIn {
  std::uint8_t Cp437;
  char Ascii;
};
constexpr StandIn OtherStandIns[] = {
    {0x00, ' '}, {0xA8, '?'}, {0xAD, '!'}, {0xAE, '<'}, {0xAF, '>'}, {0xE1, 's'},
    {0xE6, 'u'}, {0xF6, '/'}, {0xFD, '2'}, {0xFF, ' '}, {0x7F, '^'},
};

bool IsLightBackground(int background) {
  return background == 2 || background == 3 || background == 6 || background == 7;
}

}  // namespace

char LineDrawingLetterOf(std::uint8_t cp437) {
  for (const LineDrawing& drawing : LineDrawings) {
    if (drawing.Cp437 == cp437)
      return drawing.Letter;
  }
  return 0;
}

char AsciiStandInOf(std::uint8_t cp437) {
  if (cp437 >= 0x20 && cp437 <= 0x7E)
    return static_cast<char>(cp437);
  if (cp437 >= 0x80 && cp437 < 0x80 + AccentedStandIns.size())
    return AccentedStandIns[cp437 - 0x80];
  for (const StandIn& standIn : OtherStandIns) {
    if (standIn.Cp437 == cp437)
      return standIn.Ascii;
  }
  return '?';
}

MonochromeLook MonochromeLookOf(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  return MonochromeLook{IsLightBackground(background), foreground >= 8, (attribute & 0x80) != 0};
}

bool NoColourWanted() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && value[0] != '\0';
}

}  // namespace stashfix::pc
