// Dates and times as they are typed after a switch (BACKUP's /D and /T,
// RESTORE's /B /A /L /E), in the form of a directory entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/core/namespaces.h"

namespace stashfix::dos {

// A DOS date as typed (mm-dd-yy or mm-dd-yyyy, '-', '/' or '.' between) or
// a time (hh:mm or hh:mm:ss, an 'a' or 'p' after it for the 12-hour clock),
// in the form of a directory entry; nothing when the text is none.
std::optional<std::uint16_t> DosDateOfText(std::string_view text);
std::optional<std::uint16_t> DosTimeOfText(std::string_view text);

}  // namespace stashfix::dos
