// The program's number texts: counts, elapsed seconds and the percentage of
// directories that require backup.
#include "report/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace stashfix::report {

std::string NumberText(long long number) {
  // The magnitude as unsigned, so that the most negative value has one too.
  const unsigned long long magnitude = number < 0 ? 0ULL - static_cast<unsigned long long>(number)
                                                  : static_cast<unsigned long long>(number);
  return (number < 0 ? "-" : " ") + std::to_string(magnitude);
}

namespace {

// The magnitude rounded to seven significant digits in plain decimal
// notation: "12.3456", ".25", "1234.568"; "0" for zero.
std::string SevenDigitText(double magnitude) {
  if (magnitude == 0)
    return "0";
  // "d.dddddde+XX": the seven digits and the power of ten of the first.
  char scientific[32];
  std::snprintf(scientific, sizeof scientific, "%.6e", magnitude);
  std::string digits;
  digits.push_back(scientific[0]);
  digits.append(scientific + 2, 6);
  const int pointPosition = std::atoi(scientific + 9) + 1;  // digits before the point

  std::string whole, fraction;
  if (pointPosition <= 0) {
    fraction = std::string(static_cast<size_t>(-pointPosition), '0') + digits;
  } else if (pointPosition >= 7) {
    whole = digits + std::string(static_cast<size_t>(pointPosition - 7), '0');
  } else {
    whole = digits.substr(0, static_cast<size_t>(pointPosition));
    fraction = digits.substr(static_cast<size_t>(pointPosition));
  }
  while (!fraction.empty() && fraction.back() == '0')
    fraction.pop_back();
  return fraction.empty() ? whole : whole + "." + fraction;
}

}  // namespace

std::string SecondsText(float seconds) {
  const std::string sign = seconds < 0 ? "-" : " ";
  // A difference of two clock readings is always finite; anything else reads as none.
  if (!std::isfinite(seconds))
    return sign + "0.0";
  const std::string text = sign + SevenDigitText(std::fabs(static_cast<double>(seconds)));
  const size_t point = text.find('.');
  if (point == std::string::npos)
    return text + ".0";
  return text.substr(0, point + 2);  // truncated after the first decimal
}

std::string MakePercentText(long long backupCount, long long mappedCount) {
  if (backupCount == 0)
    return "0.0";
  // The root is not counted; a directory requiring backup means there is one besides it.
  const long long total = mappedCount - 1;
  const long long tenths = 1000 * backupCount / total;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace stashfix::report
