/*
 * Follows a key from a curses code or a written notation to the DOS bytes that a program reads. A
 * plain key is one byte, and an extended key is a zero followed by its scan code. The fixture
 * tests queue such bytes with TypeAhead and take them back with PollKey or WaitKey, which share
 * the queue but treat extended keys differently: PollKey gives both bytes, while WaitKey gives the
 * zero and drops the scan code.
 */
#include "platform/pc/keyboard.h"

#include <curses.h>
#include <gtest/gtest.h>

#include "platform/core/ascii_text.h"
#include "platform/core/dos_error.h"
#include "platform/pc/key_decoder.h"
#include "platform/pc/key_notation.h"
#include "tests/support/stashfix_names.h"

namespace {

// The zero is added by count because a string built from a plain literal would end at it. Codes
// above 127, such as 133 for F11, still fit in one byte.
std::string Extended(int scanCode) {
  return std::string(1, '\0') + static_cast<char>(static_cast<unsigned char>(scanCode));
}

// Turns bytes into decimal numbers so that a failure message can show zeros and control codes:
// Extended(72) becomes "0 72 ". The cast keeps 0x82 at 130 where char is signed.
std::string Shown(const std::string& keys) {
  std::string text;
  for (const char c : keys)
    text += std::to_string(static_cast<unsigned char>(c)) + " ";
  return text;
}

class KeyboardTest : public ::testing::Test {};

TEST(KeyDecoder, TerminalKeysBecomeDosCodes) {
  struct Case {
    bool IsFunctionKey;
    int Code;
    std::string Dos;
  };
  // The flag is part of the key because curses codes and character codes overlap as numbers:
  // KEY_UP is 259, which is also a Unicode letter. An empty result means that the key has no DOS
  // form.
  const Case cases[] = {
      {true, KEY_UP, Extended(72)},
      {true, KEY_DOWN, Extended(80)},
      {true, KEY_LEFT, Extended(75)},
      {true, KEY_RIGHT, Extended(77)},
      {true, KEY_HOME, Extended(71)},
      {true, KEY_END, Extended(79)},
      {true, KEY_PPAGE, Extended(73)},
      {true, KEY_NPAGE, Extended(81)},
      {true, KEY_IC, Extended(82)},
      {true, KEY_DC, Extended(83)},
      {true, KEY_F(1), Extended(59)},
      {true, KEY_F(5), Extended(63)},
      {true, KEY_F(10), Extended(68)},
      {true, KEY_F(11), Extended(133)},
      {true, KEY_F(12), Extended(134)},
      {true, KEY_ENTER, "\r"},
      {true, KEY_BACKSPACE, "\b"},
      {true, KEY_MOUSE, ""},
      {true, KEY_F(13), ""},
      {false, 27, "\x1b"},
      {false, 13, "\r"},
      {false, 'a', "a"},
      {false, 'Q', "Q"},
      {false, '<', "<"},
      {false, 127, "\b"},
      {false, 3, "\x03"},
      {false, 0, Extended(3)},
      {false, 0x00E9, "\x82"},  // é
      {false, 0x2591, "\xB0"},  // ░
      {false, 0x4E2D, ""},      // not in cp437
      {false, -5, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeTerminalKey(c.IsFunctionKey, c.Code), c.Dos)
        << (c.IsFunctionKey ? "function key " : "character ") << c.Code << " gave "
        << Shown(DecodeTerminalKey(c.IsFunctionKey, c.Code));
  }
}

TEST(KeyNotation, ParsesLiteralsEscapesAndNames) {
  struct Case {
    std::string Notation;
    std::string Dos;
  };
  const Case cases[] = {
      {"aQ1", "aQ1"},
      {"\\e\\r\\\\", "\x1b\r\\"},
      {"{Up}{Down}{Left}{Right}", Extended(72) + Extended(80) + Extended(75) + Extended(77)},
      {"{Home}{End}{PgUp}{PgDn}", Extended(71) + Extended(79) + Extended(73) + Extended(81)},
      {"{Ins}{Del}", Extended(82) + Extended(83)},
      {"{F1}{F10}{F11}{F12}", Extended(59) + Extended(68) + Extended(133) + Extended(134)},
      {"p{Up}\\r", "p" + Extended(72) + "\r"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const ParsedKeys parsed = ParseKeyNotation(c.Notation);
    EXPECT_EQ(parsed.DosKeys, c.Dos) << "notation " << c.Notation;
    EXPECT_EQ(parsed.Problem, "") << "notation " << c.Notation;
  }
}

// A bad notation gives no keys and a reason, which the command line reports
// as a bad option (status 2).
TEST(KeyNotation, BadNotationIsRefusedWithAReason) {
  // In turn: an unclosed brace, an unknown name, an unknown escape, a backslash with nothing after
  // it and an empty name. The good start of "abc\\" is not handed back either.
  for (const std::string notation : {"{Up", "{Sideways}", "\\x", "abc\\", "{}"}) {
    const ParsedKeys parsed = ParseKeyNotation(notation);
    EXPECT_EQ(parsed.DosKeys, "") << notation;
    EXPECT_FALSE(parsed.Problem.empty()) << notation;
  }
}

TEST_F(KeyboardTest, PollKeyGivesZeroAndScanCodeForUp) {
  TypeAhead(ParseKeyNotation("{Up}a").DosKeys);
  const std::string up = PollKey();
  EXPECT_EQ(up, Extended(72));
  EXPECT_EQ(up.size(), 2u);
  // Scan code 72 is also the letter H, so only the leading zero tells the Up key from a typed H.
  EXPECT_NE(ToUpper(up), "U");
  EXPECT_EQ(PollKey(), "a");
  EXPECT_EQ(PendingKeys(), "");
}

TEST_F(KeyboardTest, WaitKeyGivesOnlyZeroAndConsumesScanCode) {
  TypeAhead(ParseKeyNotation("{F1}x{Down}\\e").DosKeys);
  EXPECT_EQ(WaitKey(), std::string(1, '\0'));
  // The scan code 59 of F1 is already gone here; otherwise the next wait would return it as a
  // semicolon.
  EXPECT_EQ(PendingKeys(), "x" + Extended(80) + "\x1b");
  EXPECT_EQ(WaitKey(), "x");
  EXPECT_EQ(WaitKey(), std::string(1, '\0'));
  EXPECT_EQ(WaitKey(), "\x1b");
  EXPECT_EQ(PendingKeys(), "");
}

TEST_F(KeyboardTest, TypedAheadKeysComeInOrder) {
  TypeAhead("ab");
  TypeAhead(Extended(81) + "c");
  EXPECT_EQ(PendingKeys(), "ab" + Extended(81) + "c");
  EXPECT_EQ(PollKey(), "a");
  EXPECT_EQ(WaitKey(), "b");
  EXPECT_EQ(PollKey(), Extended(81));
  EXPECT_EQ(PollKey(), "c");
}

TEST_F(KeyboardTest, HeadlessKeyWaitWithNothingLeftEndsWithStatus1) {
  TypeAhead("q");
  EXPECT_EQ(WaitKey(), "q");
  // With no terminal to wait on, an empty queue must end the run, since blocking would hang it for
  // good. Both kinds of read do so by throwing.
  for (const bool poll : {true, false}) {
    try {
      poll ? PollKey() : WaitKey();
      ADD_FAILURE() << (poll ? "PollKey" : "WaitKey") << " returned with no keys left";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.ExitStatus, 1);
      EXPECT_EQ(end.Message, "no more typed-ahead keys");
    }
  }
}

TEST(AsciiText, ToUpperChangesOnlyLetters) {
  EXPECT_EQ(ToUpper("abz"), "ABZ");
  EXPECT_EQ(ToUpper("A1<>{}"), "A1<>{}");
  EXPECT_EQ(ToUpper("\x82"), "\x82");
  // Passes unchanged because the second byte, 72, is already a capital H.
  EXPECT_EQ(ToUpper(Extended(72)), Extended(72));
  EXPECT_EQ(ToUpper(""), "");
}

}  // namespace
