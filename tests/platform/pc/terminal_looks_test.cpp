// What stands in for a glyph the locale cannot encode, and how a terminal
// without colours shows the PC attributes.
#include "platform/pc/terminal_looks.h"

#include <gtest/gtest.h>

#include "platform/core/codepage.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

TEST(TerminalLooks, EveryBoxAndShadeCharacterHasALineDrawingCharacter) {
  // The box-drawing block of cp437 as one table: each character and the
  // VT100 line-drawing letter of its shape (double lines shown single).
  const struct {
    const char* Utf8;
    const char* Letters;
  } rows[] = {
      {"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐", "aahxuuukkuxkjjjk"},
      {"└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "mvwtqnttmlvwtqnv"},
      {"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀", "vwwmmllnnjl00000"},
  };
  for (const auto& row : rows) {
    const std::string characters = Cp437(row.Utf8);
    ASSERT_EQ(characters.size(), std::string(row.Letters).size()) << row.Utf8;
    for (size_t i = 0; i < characters.size(); ++i) {
      const auto character = static_cast<std::uint8_t>(characters[i]);
      EXPECT_EQ(LineDrawingLetterOf(character), row.Letters[i])
          << Cp437ToUtf8(characters.substr(i, 1));
    }
  }
  EXPECT_EQ(LineDrawingLetterOf(static_cast<std::uint8_t>(Cp437("°")[0])), 'f');
  EXPECT_EQ(LineDrawingLetterOf(static_cast<std::uint8_t>(Cp437("↑")[0])), '-');
  EXPECT_EQ(LineDrawingLetterOf('A'), 0);
  EXPECT_EQ(LineDrawingLetterOf(static_cast<std::uint8_t>(Cp437("é")[0])), 0);
}

TEST(TerminalLooks, AsciiStandIns) {
  const struct {
    const char* Utf8;
    char Ascii;
  } cases[] = {
      {"A", 'A'}, {"~", '~'}, {"Ç", 'C'}, {"é", 'e'}, {"Ä", 'A'}, {"ñ", 'n'},
      {"Ñ", 'N'}, {"£", 'L'}, {"ß", 's'}, {"«", '<'}, {"α", '?'}, {"☺", '?'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsciiStandInOf(static_cast<std::uint8_t>(Cp437(c.Utf8)[0])), c.Ascii) << c.Utf8;
  }
  EXPECT_EQ(AsciiStandInOf(0x00), ' ');
  // Every character gets a printable ASCII character.
  for (int character = 0; character < 256; ++character) {
    const char standIn = AsciiStandInOf(static_cast<std::uint8_t>(character));
    EXPECT_TRUE(standIn >= 0x20 && standIn <= 0x7E) << character;
  }
}

TEST(TerminalLooks, MonochromeAdapterLooks) {
  const struct {
    int Foreground;
    int Background;
    bool Blink;
    MonochromeLook Look;
  } cases[] = {
      {7, 0, false, {false, false, false}},  // the plain 7 on 0
      {15, 1, false, {false, true, false}},  // bright white on blue: light on dark, bold
      {11, 1, false, {false, true, false}},
      {0, 7, false, {true, false, false}},  // the title bar: reversed
      {14, 7, false, {true, true, false}},
      {7, 3, false, {true, false, false}},  // cyan is a light background
      {4, 0, true, {false, false, true}},   // blinking red on black
      {5, 7, false, {true, false, false}},
      {15, 4, false, {false, true, false}},  // red is a dark background
  };
  for (const auto& c : cases) {
    const auto attribute =
        static_cast<std::uint8_t>(c.Foreground | (c.Background << 4) | (c.Blink ? 0x80 : 0));
    const MonochromeLook look = MonochromeLookOf(attribute);
    EXPECT_EQ(look.Reverse, c.Look.Reverse) << c.Foreground << " on " << c.Background;
    EXPECT_EQ(look.Bold, c.Look.Bold) << c.Foreground << " on " << c.Background;
    EXPECT_EQ(look.Blink, c.Look.Blink) << c.Foreground << " on " << c.Background;
  }
}

}  // namespace
