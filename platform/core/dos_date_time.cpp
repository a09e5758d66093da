#include "platform/core/dos_date_time.h"

#include "platform/core/clock.h"

namespace stashfix::core {

// DOS dates and times as directory entries hold them.
namespace DosDateTime {
// date: bits 9-15 year - 1980, 5-8 month, 0-4 day
constexpr int YearBase = 1980;
constexpr int YearShift = 9;
constexpr int MonthShift = 5;
constexpr std::uint32_t MonthMask = 0x0F;
constexpr std::uint32_t DayMask = 0x1F;
// time: bits 11-15 hours, 5-10 minutes, 0-4 seconds / 2
constexpr int HourShift = 11;
constexpr int MinuteShift = 5;
constexpr std::uint32_t MinuteMask = 0x3F;
constexpr std::uint32_t TwoSecondsMask = 0x1F;
}  // namespace DosDateTime

std::uint16_t PackDosDate(int year, int month, int day) {
  const int years = year < DosDateTime::YearBase         ? 0
                    : year > DosDateTime::YearBase + 127 ? 127
                                                         : year - DosDateTime::YearBase;
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(years) << DosDateTime::YearShift |
                                    (static_cast<std::uint32_t>(month) & DosDateTime::MonthMask)
                                        << DosDateTime::MonthShift |
                                    (static_cast<std::uint32_t>(day) & DosDateTime::DayMask));
}

std::uint16_t PackDosTime(int hours, int minutes, int seconds) {
  return static_cast<std::uint16_t>(
      static_cast<std::uint32_t>(hours) << DosDateTime::HourShift |
      (static_cast<std::uint32_t>(minutes) & DosDateTime::MinuteMask) << DosDateTime::MinuteShift |
      (static_cast<std::uint32_t>(seconds / 2) & DosDateTime::TwoSecondsMask));
}

int DosYear(std::uint16_t date) {
  return DosDateTime::YearBase + (date >> DosDateTime::YearShift);
}
int DosMonth(std::uint16_t date) {
  return static_cast<int>(date >> DosDateTime::MonthShift & DosDateTime::MonthMask);
}
int DosDay(std::uint16_t date) {
  return static_cast<int>(date & DosDateTime::DayMask);
}
int DosHours(std::uint16_t time) {
  return time >> DosDateTime::HourShift;
}
int DosMinutes(std::uint16_t time) {
  return static_cast<int>(time >> DosDateTime::MinuteShift & DosDateTime::MinuteMask);
}
int DosSeconds(std::uint16_t time) {
  return static_cast<int>(time & DosDateTime::TwoSecondsMask) * 2;
}

DosStamp CurrentDosStamp() {
  // One reading of the clock: a stamp taken as midnight passes has the date
  // that goes with its time.
  const DateAndTime now = ReadDateAndTime();
  return DosStamp{PackDosDate(now.Year % 10000, now.Month % 100, now.Day % 100),
                  PackDosTime(now.Time.Hours, now.Time.Minutes, now.Time.Seconds)};
}

}  // namespace stashfix::core
