/*
 * Checks the conversion between code page 437 bytes and Unicode, first by single code points, then
 * through UTF-8 and back, and last with malformed UTF-8.
 */
#include "platform/core/codepage.h"
#include "tests/support/stashfix_names.h"

#include <gtest/gtest.h>

TEST(Codepage, BoxCharactersAndShade) {
  struct Case {
    unsigned char Byte;
    char32_t CodePoint;
  };
  const Case cases[] = {{0xD5, U'╒'}, {0xCD, U'═'},   {0xB8, U'╕'}, {0xB3, U'│'},
                        {0xD4, U'╘'}, {0xBE, U'╛'},   {0xB0, U'░'}, {0x01, U'☺'},
                        {0x7F, U'⌂'}, {0xFF, 0x00A0}, {0xE1, U'ß'}, {'A', U'A'}};
  for (const auto& c : cases) {
    EXPECT_EQ(Cp437CodePoint(c.Byte), c.CodePoint) << "byte 0x" << std::hex << int(c.Byte);
  }
}

TEST(Codepage, EveryByteRoundTripsThroughUtf8) {
  for (int byte = 0x20; byte < 0x100; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(one)), one) << "byte 0x" << std::hex << byte;
  }
}

TEST(Codepage, BrokenUtf8BecomesQuestionMarks) {
  // A2 is a continuation byte with no lead byte, so it alone becomes '?'.
  EXPECT_EQ(Utf8ToCp437("a\xA2"
                        "z"),
            "a?z");
  // E2 95 90 is U+2550, byte CD; the stray BF after it becomes '?'.
  EXPECT_EQ(Utf8ToCp437("\xE2\x95\x90\xBF"), "\xCD?");
}
