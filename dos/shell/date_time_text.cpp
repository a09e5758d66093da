// Reading the dates and times typed after a switch.
#include "dos/shell/date_time_text.h"

#include <vector>

#include "platform/core/ascii_text.h"
#include "platform/core/dos_date_time.h"

namespace stashfix::dos {

namespace {

// The numbers of a text such as "12-31-93" split at any of separators; none
// when a part is empty or not all digits.
std::optional<std::vector<int>> NumbersOf(std::string_view text, std::string_view separators) {
  std::vector<int> numbers;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find_first_of(separators, start);
    const std::string_view part = text.substr(start, end - start);
    if (part.empty() || part.size() > 4)
      return std::nullopt;
    int number = 0;
    for (const char digit : part) {
      if (digit < '0' || digit > '9')
        return std::nullopt;
      number = number * 10 + (digit - '0');
    }
    numbers.push_back(number);
    if (end == std::string_view::npos)
      return numbers;
    start = end + 1;
  }
}

int DaysInMonth(int year, int month) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

std::optional<std::uint16_t> DosDateOfText(std::string_view text) {
  const std::optional<std::vector<int>> numbers = NumbersOf(text, "-/.");
  if (!numbers || numbers->size() != 3)
    return std::nullopt;
  const int month = (*numbers)[0];
  const int day = (*numbers)[1];
  int year = (*numbers)[2];
  if (year < 100)
    year += year >= 80 ? 1900 : 2000;
  if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  return PackDosDate(year, month, day);
}

std::optional<std::uint16_t> DosTimeOfText(std::string_view text) {
  // "5:30p", "17:30", "17:30:08", "17:30:08.50": a hundredths part goes.
  std::string_view clock = text;
  int half = 0;  // 1 before noon, 2 after
  if (!clock.empty()) {
    const char last = UpperAscii(clock.back());
    if (last == 'A' || last == 'P') {
      half = last == 'A' ? 1 : 2;
      clock.remove_suffix(1);
    } else if (last == 'M' && clock.size() >= 2 &&
               (UpperAscii(clock[clock.size() - 2]) == 'A' ||
                UpperAscii(clock[clock.size() - 2]) == 'P')) {
      half = UpperAscii(clock[clock.size() - 2]) == 'A' ? 1 : 2;
      clock.remove_suffix(2);
    }
  }
  if (const std::size_t dot = clock.find('.'); dot != std::string_view::npos)
    clock = clock.substr(0, dot);
  const std::optional<std::vector<int>> numbers = NumbersOf(clock, ":");
  if (!numbers || numbers->size() < 2 || numbers->size() > 3)
    return std::nullopt;
  int hours = (*numbers)[0];
  const int minutes = (*numbers)[1];
  const int seconds = numbers->size() == 3 ? (*numbers)[2] : 0;
  if (half != 0) {
    if (hours < 1 || hours > 12)
      return std::nullopt;
    hours = hours % 12 + (half == 2 ? 12 : 0);
  }
  if (hours > 23 || minutes > 59 || seconds > 59)
    return std::nullopt;
  return PackDosTime(hours, minutes, seconds);
}

}  // namespace stashfix::dos
