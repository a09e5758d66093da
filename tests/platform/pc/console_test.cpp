/*
 * Runs the text console against memory instead of a terminal: a fixture test calls CaptureConsole,
 * whose argument becomes the waiting input, and later compares the gathered output. Line reads and
 * key waits draw on the same input, so the order of calls decides what each one gets. Breaks and
 * stops are raised by the tests themselves and change what later reads and writes do.
 */
#include "platform/pc/console.h"
#include "tests/support/stashfix_names.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(ConsoleColour, TwoHexDigitsAreAnAttribute) {
  const struct {
    const char* Text;
    std::optional<std::uint8_t> Colour;
  } cases[] = {
      {"1F", 0x1F},         {"1f", 0x1F},         {"07", 0x07},        {"00", 0x00},
      {"Ff", 0xFF},         {"", std::nullopt},   {"1", std::nullopt}, {"1F0", std::nullopt},
      {"G1", std::nullopt}, {"-1", std::nullopt},
  };
  for (const auto& colour : cases)
    EXPECT_EQ(ConsoleColourOf(colour.Text), colour.Colour) << "'" << colour.Text << "'";
}

class ConsoleTest : public ::testing::Test {};

TEST_F(ConsoleTest, LinesAndKeysComeFromTheInputInOrder) {
  CaptureConsole("first line\r\nY\nlast");
  std::string line;
  ASSERT_TRUE(ReadConsoleLine(line));
  EXPECT_EQ(line, "first line");
  // A key wait takes a single byte, so the line feed after Y stays behind and is the next key.
  // Left unread, it would make the next ReadConsoleLine give an empty line.
  EXPECT_EQ(WaitConsoleKey(), "Y");
  EXPECT_EQ(WaitConsoleKey(), "\n");
  ASSERT_TRUE(ReadConsoleLine(line));
  EXPECT_EQ(line, "last");
  // At the end of the input the read fails and also empties its argument, so "last" does not
  // linger. The end is not final: input added later is read as usual.
  EXPECT_FALSE(ReadConsoleLine(line));
  EXPECT_EQ(line, "");
  EXPECT_EQ(WaitConsoleKey(), "");
  AddConsoleInput("more\n");
  ASSERT_TRUE(ReadConsoleLine(line));
  EXPECT_EQ(line, "more");
}

TEST_F(ConsoleTest, OutputIsGatheredAsWritten) {
  CaptureConsole();
  WriteConsoleText("A:\\");
  WriteConsoleLine("\x82t\x82");  // cp437 bytes stay cp437
  WriteConsoleLine();
  EXPECT_EQ(CapturedConsoleOutput(), "A:\\\x82t\x82\n\n");
}

TEST_F(ConsoleTest, ABreakIsShownAsDosShowsIt) {
  // Kept in memory there is no terminal to have echoed the key.
  CaptureConsole();
  RaiseConsoleBreak();
  WriteConsoleText("C:\\>abc");
  WriteConsoleBreak();
  EXPECT_EQ(CapturedConsoleOutput(), "C:\\>abc^C\n");
}

TEST_F(ConsoleTest, BreakIsSeenUntilCleared) {
  CaptureConsole("x");
  EXPECT_FALSE(ConsoleBreakArrived());
  RaiseConsoleBreak();
  EXPECT_TRUE(ConsoleBreakArrived());
  // The break comes as byte 3, ahead of the x already waiting, which is still there after the
  // clear.
  EXPECT_EQ(WaitConsoleKey(), "\x03");
  ClearConsoleBreak();
  EXPECT_FALSE(ConsoleBreakArrived());
  EXPECT_EQ(WaitConsoleKey(), "x");
}

TEST_F(ConsoleTest, AfterAStopNothingIsWrittenOrRead) {
  CaptureConsole("line\n");
  WriteConsoleLine("before");
  RaiseConsoleStop();
  EXPECT_TRUE(ConsoleStopArrived());
  EXPECT_TRUE(ConsoleBreakArrived());
  ClearConsoleBreak();
  EXPECT_TRUE(ConsoleBreakArrived()) << "a stop stays a break";
  WriteConsoleLine("after");
  std::string line;
  EXPECT_FALSE(ReadConsoleLine(line));
  EXPECT_EQ(WaitConsoleKey(), "");
  EXPECT_EQ(CapturedConsoleOutput(), "before\n");
}

}  // namespace
