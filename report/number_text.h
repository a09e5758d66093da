// The program's number texts.
#pragma once

#include <string>

#include "platform/core/namespaces.h"

namespace stashfix::report {

// A sign position (blank or "-") and the digits: 345 gives " 345".
std::string NumberText(long long number);
// One digit after the point, truncated, from seven significant digits:
// 12.3456 gives " 12.3", 0.25 gives " .2", 7 gives " 7.0".
std::string SecondsText(float seconds);
// backupCount of mappedCount - 1, in truncated tenths: "33.3"; "0.0" for none.
std::string MakePercentText(long long backupCount, long long mappedCount);

}  // namespace stashfix::report
