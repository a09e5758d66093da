// The date of program start in the report's short form DD-Mon-YY.
#include "report/date_text.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "platform/core/clock.h"
#include "platform/core/dos_error.h"

namespace stashfix::report {

std::string DateText;
std::string StartDosDateText;
TimeOfDay StartTime;
int StartUtcOffsetMinutes = 0;

namespace {

constexpr std::array<std::string_view, 12> MonthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string DateTextOf(const std::string& dosDateText) {
  // MM-DD-YYYY: the day with the "-" behind it, the month's abbreviation,
  // "-" and the year within its century.
  if (dosDateText.size() != 10)
    RaiseDosError(IllegalFunctionCallError, "DateTextOf " + dosDateText);
  const std::string dayPart = dosDateText.substr(3, 3);
  const std::string yearPart = "-" + dosDateText.substr(8, 2);
  const int month = (dosDateText[0] - '0') * 10 + (dosDateText[1] - '0');
  if (month < 1 || month > 12)
    RaiseDosError(IllegalFunctionCallError, "DateTextOf " + dosDateText);
  return dayPart + std::string(MonthAbbreviations[static_cast<size_t>(month - 1)]) + yearPart;
}

void MakeDateText() {
  StartDosDateText = ReadDosDateText();
  StartTime = ReadTimeOfDay();
  StartUtcOffsetMinutes = ReadUtcOffsetMinutes();
  DateText = DateTextOf(StartDosDateText);
}

std::string StartStampText() {
  // DateTextOf has checked the date's form when the run started.
  if (StartDosDateText.size() != 10)
    return "";
  char time[16];
  std::snprintf(time, sizeof time, "T%02d:%02d:%02d", StartTime.Hours % 100,
                StartTime.Minutes % 100, StartTime.Seconds % 100);
  return StartDosDateText.substr(6, 4) + "-" + StartDosDateText.substr(0, 2) + "-" +
         StartDosDateText.substr(3, 2) + time;
}

std::string StartUtcOffsetText() {
  const int minutes = StartUtcOffsetMinutes < 0 ? -StartUtcOffsetMinutes : StartUtcOffsetMinutes;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d:%02d", StartUtcOffsetMinutes < 0 ? '-' : '+',
                (minutes / 60) % 100, minutes % 60);
  return text;
}

}  // namespace stashfix::report
