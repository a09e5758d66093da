// The BIOS tick clock and the DOS date and time, from the local time of day.
#include "platform/core/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

namespace stashfix::core {

namespace {

std::vector<std::uint32_t> TickScript;
size_t TickScriptNext = 0;

struct FixedDateAndTime {
  int Month = 1;
  int Day = 1;
  int Year = 1980;
  TimeOfDay Time;
  int UtcOffsetMinutes = 0;
};
std::optional<FixedDateAndTime> FixedNow;

struct LocalNow {
  std::tm Calendar{};
  int Microseconds = 0;
};

LocalNow ReadLocalNow() {
  const auto now = std::chrono::system_clock::now();
  const auto sinceEpoch = now.time_since_epoch();
  const std::time_t seconds = static_cast<std::time_t>(
      std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count());
  LocalNow local;
  localtime_r(&seconds, &local.Calendar);
  local.Microseconds = static_cast<int>(
      std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count() % 1000000);
  return local;
}

}  // namespace

std::uint32_t ReadTickCount() {
  if (!TickScript.empty()) {
    const std::uint32_t ticks = TickScript[TickScriptNext];
    if (TickScriptNext + 1 < TickScript.size())
      ++TickScriptNext;
    return ticks;
  }
  double secondsSinceMidnight = 0;
  if (FixedNow) {
    const TimeOfDay& time = FixedNow->Time;
    secondsSinceMidnight =
        time.Hours * 3600.0 + time.Minutes * 60.0 + time.Seconds + time.Hundredths / 100.0;
  } else {
    const LocalNow now = ReadLocalNow();
    secondsSinceMidnight = now.Calendar.tm_hour * 3600.0 + now.Calendar.tm_min * 60.0 +
                           now.Calendar.tm_sec + now.Microseconds / 1e6;
  }
  // TicksPerSecond, as the timer chip counts them.
  return static_cast<std::uint32_t>(secondsSinceMidnight * TimerInputHz / TicksDivisor);
}

std::string ReadDosDateText() {
  int month = 0, day = 0, year = 0;
  if (FixedNow) {
    month = FixedNow->Month;
    day = FixedNow->Day;
    year = FixedNow->Year;
  } else {
    const LocalNow now = ReadLocalNow();
    month = now.Calendar.tm_mon + 1;
    day = now.Calendar.tm_mday;
    year = now.Calendar.tm_year + 1900;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", month % 100, day % 100, year % 10000);
  return text;
}

TimeOfDay ReadTimeOfDay() {
  if (FixedNow)
    return FixedNow->Time;
  const LocalNow now = ReadLocalNow();
  return TimeOfDay{now.Calendar.tm_hour, now.Calendar.tm_min, now.Calendar.tm_sec,
                   now.Microseconds / 10000};
}

DateAndTime ReadDateAndTime() {
  if (FixedNow)
    return DateAndTime{FixedNow->Month, FixedNow->Day, FixedNow->Year, FixedNow->Time};
  const LocalNow now = ReadLocalNow();
  return DateAndTime{now.Calendar.tm_mon + 1, now.Calendar.tm_mday, now.Calendar.tm_year + 1900,
                     TimeOfDay{now.Calendar.tm_hour, now.Calendar.tm_min, now.Calendar.tm_sec,
                               now.Microseconds / 10000}};
}

int ReadUtcOffsetMinutes() {
  if (FixedNow)
    return FixedNow->UtcOffsetMinutes;
  // localtime_r fills in the zone's offset at that moment, summer time included.
  return static_cast<int>(ReadLocalNow().Calendar.tm_gmtoff / 60);
}

void SetTickScript(std::vector<std::uint32_t> ticks) {
  TickScript = std::move(ticks);
  TickScriptNext = 0;
}

void SetDateAndTime(int month, int day, int year, TimeOfDay time, int utcOffsetMinutes) {
  FixedNow = FixedDateAndTime{month, day, year, time, utcOffsetMinutes};
}

void ResetClock() {
  TickScript.clear();
  TickScriptNext = 0;
  FixedNow.reset();
}

}  // namespace stashfix::core
