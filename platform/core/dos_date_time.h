// DOS dates and times as a directory entry stores them, and the present
// moment in that form (from the clock's date and time of day, which tests
// can fix).
#pragma once

#include <cstdint>

#include "platform/core/namespaces.h"

namespace stashfix::core {

// A directory entry's date and time of last writing.
struct DosStamp {
  std::uint16_t Date = 0;  // bits 9-15 year - 1980, 5-8 month, 0-4 day
  std::uint16_t Time = 0;  // bits 11-15 hours, 5-10 minutes, 0-4 seconds / 2
};

// The present date and time.
DosStamp CurrentDosStamp();

// Packs and unpacks the fields; PackDosDate takes the year as 1980-2107.
std::uint16_t PackDosDate(int year, int month, int day);
std::uint16_t PackDosTime(int hours, int minutes, int seconds);
int DosYear(std::uint16_t date);
int DosMonth(std::uint16_t date);
int DosDay(std::uint16_t date);
int DosHours(std::uint16_t time);
int DosMinutes(std::uint16_t time);
int DosSeconds(std::uint16_t time);

}  // namespace stashfix::core
