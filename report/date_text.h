// The date of program start as DD-Mon-YY, and the start's date and time as
// the machine-readable report gives them.
#pragma once

#include <string>

#include "platform/core/clock.h"
#include "platform/core/namespaces.h"
#include "report/report_values.h"

namespace stashfix::report {

// TheReport.DateText from the DOS date text MM-DD-YYYY; notes the start's date, time
// and offset from UTC.
void MakeDateText();
// "1993-03-05T14:07:09" from StartDosDateText and StartTime (local time, as
// DOS keeps it: no zone).
std::string StartStampText();
// The start's offset from UTC as ISO 8601 writes it after a local time:
// "+00:00", "+05:30", "-03:00".
std::string StartUtcOffsetText();
// The conversion itself: "03-05-1993" gives "05-Mar-93". Any other text than
// a DOS date MM-DD-YYYY (which the clock never gives) is DosError 5, illegal
// function call.
std::string DateTextOf(const std::string& dosDateText);

}  // namespace stashfix::report
