// The BIOS tick clock and the DOS date and time of day.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/namespaces.h"

namespace stashfix::core {

// The PC's timer: an input clock of 1193182 Hz divided by 65536 gives the
// BIOS clock tick, 18.2065 times a second. The speaker's tones are counted in
// ticks and its pitch is the input clock divided by the frequency.
constexpr int TimerInputHz = 1193182;
constexpr int TicksDivisor = 65536;
constexpr double TicksPerSecond = static_cast<double>(TimerInputHz) / TicksDivisor;  // 18.2065
// The seconds of one tick as the program's timed phases count them:
// 65536 / 1193180 (the rounder rate long quoted for the timer), 0.05492549321979919.
constexpr double SecondsPerTick = TicksDivisor / 1193180.0;

// Ticks since midnight, from the local time of day (or the test hook).
std::uint32_t ReadTickCount();

// The DOS date text MM-DD-YYYY of today (or the test hook).
std::string ReadDosDateText();

struct TimeOfDay {
  int Hours = 0;       // 0-23
  int Minutes = 0;     // 0-59
  int Seconds = 0;     // 0-59
  int Hundredths = 0;  // 0-99
};
TimeOfDay ReadTimeOfDay();

// Today's date and the time of day from one reading of the clock (or the
// test hook), so that the two always go together.
struct DateAndTime {
  int Month = 1;  // 1-12
  int Day = 1;    // 1-31
  int Year = 1980;
  TimeOfDay Time;
};
DateAndTime ReadDateAndTime();

// How far the local time of day is ahead of UTC now, in minutes (negative
// west of Greenwich): 60 for Central European Time, -300 for Eastern
// Standard Time. With a fixed date and time, the offset fixed with it.
int ReadUtcOffsetMinutes();

// Test hooks. Each ReadTickCount returns the next value of the script; the
// last value repeats. An empty script gives the real clock back.
void SetTickScript(std::vector<std::uint32_t> ticks);
// Fixes the date (month, day, year), the time of day and its offset from
// UTC; Reset gives the real ones back.
void SetDateAndTime(int month, int day, int year, TimeOfDay time, int utcOffsetMinutes = 0);
void ResetClock();

}  // namespace stashfix::core
