// The date of program start as DD-Mon-YY.
#pragma once

#include <string>

extern std::string DateText;

// DateText from the DOS date text MM-DD-YYYY.
void MakeDateText();
// The conversion itself: "03-05-1993" gives "05-Mar-93". Any other text than
// a DOS date MM-DD-YYYY (which the clock never gives) is DosError 5, illegal
// function call.
std::string DateTextOf(const std::string& dosDateText);
