// Placeholder until the number texts land.
#include "report/number_text.h"
std::string PercentText;
std::string NumberText(long long n) { return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n); }
std::string SecondsText(float) { return " 0.0"; }
std::string MakePercentText(long long, long long) { return "0.0"; }
