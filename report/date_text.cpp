// Placeholder until the date text lands.
#include "report/date_text.h"
std::string DateText;
void MakeDateText() {}
std::string DateTextOf(const std::string&) { return {}; }
