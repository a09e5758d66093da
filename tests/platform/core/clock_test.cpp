/*
 * Checks the tick count, DOS date text and time of day that the clock functions return under each
 * source a test can set. A fixed date and time drives all three readings, while a tick script
 * overrides the tick count. Both settings outlive the call that makes them, so the last test
 * resets them to reach the real clock.
 */
#include "platform/core/clock.h"
#include "tests/support/stashfix_names.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

class ClockTest : public ::testing::Test {};

TEST_F(ClockTest, TickCountFollowsTimeOfDay) {
  struct Case {
    TimeOfDay Time;
    std::uint32_t Ticks;
  };
  // Fractions of a tick are dropped: 13:45:30.50 is 49530.5 seconds, about 901777.7 ticks at the
  // PC timer's 1193182/65536 a second, and reads 901777.
  const Case cases[] = {
      {{0, 0, 0, 0}, 0},       {{0, 0, 1, 0}, 18},         {{0, 0, 10, 0}, 182},
      {{12, 0, 0, 0}, 786521}, {{13, 45, 30, 50}, 901777}, {{23, 59, 59, 99}, 1573042},
  };
  for (const Case& c : cases) {
    SetDateAndTime(1, 1, 1990, c.Time);
    EXPECT_EQ(ReadTickCount(), c.Ticks) << c.Time.Hours << ":" << c.Time.Minutes << ":"
                                        << c.Time.Seconds << "." << c.Time.Hundredths;
  }
}

TEST_F(ClockTest, DateTextAndTimeOfDayFromTheHook) {
  SetDateAndTime(3, 7, 1989, {9, 5, 4, 3});
  EXPECT_EQ(ReadDosDateText(), "03-07-1989");
  const TimeOfDay time = ReadTimeOfDay();
  EXPECT_EQ(time.Hours, 9);
  EXPECT_EQ(time.Minutes, 5);
  EXPECT_EQ(time.Seconds, 4);
  EXPECT_EQ(time.Hundredths, 3);
  SetDateAndTime(12, 31, 2024, {});
  EXPECT_EQ(ReadDosDateText(), "12-31-2024");
}

TEST_F(ClockTest, TickScriptRepeatsItsLastValue) {
  SetTickScript({100, 150, 7});
  EXPECT_EQ(ReadTickCount(), 100u);
  EXPECT_EQ(ReadTickCount(), 150u);
  EXPECT_EQ(ReadTickCount(), 7u);
  EXPECT_EQ(ReadTickCount(), 7u);
  // The script wins over a fixed time of day.
  SetDateAndTime(1, 1, 1990, {12, 0, 0, 0});
  EXPECT_EQ(ReadTickCount(), 7u);
  // An empty script hands the count back to the fixed noon set above.
  SetTickScript({});
  EXPECT_EQ(ReadTickCount(), 786521u);
}

TEST_F(ClockTest, RealClockAfterReset) {
  SetTickScript({5});
  SetDateAndTime(1, 1, 1980, {});
  ResetClock();
  EXPECT_LE(ReadTickCount(), 1573042u);
  const std::string date = ReadDosDateText();
  EXPECT_TRUE(
      std::regex_match(date, std::regex("(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])-20[0-9]{2}")))
      << date;
  const TimeOfDay time = ReadTimeOfDay();
  EXPECT_LT(time.Hours, 24);
  EXPECT_LT(time.Hundredths, 100);
  // The tick count and the time of day read the same local clock.
  const double seconds = time.Hours * 3600.0 + time.Minutes * 60.0 + time.Seconds;
  const double tickSeconds = ReadTickCount() / TicksPerSecond;
  // Skips the last 400 seconds of the day, since midnight between the two reads would drop the
  // ticks to zero.
  if (seconds < 86000) {
    EXPECT_NEAR(tickSeconds, seconds, 2.0);
  }
}

}  // namespace
