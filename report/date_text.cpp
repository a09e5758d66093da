// The date of program start in the report's short form DD-Mon-YY.
#include "report/date_text.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "platform/core/clock.h"
#include "platform/core/dos_error.h"
#include "report/report_values.h"

namespace stashfix::report {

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
  TheReport.StartDosDateText = ReadDosDateText();
  TheReport.StartTime = ReadTimeOfDay();
  TheReport.StartUtcOffsetMinutes = ReadUtcOffsetMinutes();
  TheReport.DateText = DateTextOf(TheReport.StartDosDateText);
}

std::string StartStampText() {
  // DateTextOf has checked the date's form when the run started.
  if (TheReport.StartDosDateText.size() != 10)
    return "";
  char time[16];
  std::snprintf(time, sizeof time, "T%02d:%02d:%02d", TheReport.StartTime.Hours % 100,
                TheReport.StartTime.Minutes % 100, TheReport.StartTime.Seconds % 100);
  return TheReport.StartDosDateText.substr(6, 4) + "-" + TheReport.StartDosDateText.substr(0, 2) +
         "-" + TheReport.StartDosDateText.substr(3, 2) + time;
}

std::string StartUtcOffsetText() {
  const int minutes = TheReport.StartUtcOffsetMinutes < 0 ? -TheReport.StartUtcOffsetMinutes
                                                          : TheReport.StartUtcOffsetMinutes;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d:%02d", TheReport.StartUtcOffsetMinutes < 0 ? '-' : '+',
                (minutes / 60) % 100, minutes % 60);
  return text;
}

}  // namespace stashfix::report
