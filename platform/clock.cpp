// Placeholder until the clock lands.
#include "platform/clock.h"
std::uint32_t ReadTickCount() { return 0; }
std::string ReadDosDateText() { return "01-01-1980"; }
TimeOfDay ReadTimeOfDay() { return {}; }
void SetTickScript(std::vector<std::uint32_t>) {}
void SetDateAndTime(int, int, int, TimeOfDay) {}
void ResetClock() {}
