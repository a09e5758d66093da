// The BIOS tick clock and the DOS date and time of day.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr double TicksPerSecond = 1193182.0 / 65536.0;  // 18.2065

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

// Test hooks. Each ReadTickCount returns the next value of the script; the
// last value repeats. An empty script gives the real clock back.
void SetTickScript(std::vector<std::uint32_t> ticks);
// Fixes the date (month, day, year) and the time of day; Reset gives the real ones back.
void SetDateAndTime(int month, int day, int year, TimeOfDay time);
void ResetClock();
