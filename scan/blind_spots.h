// What the search does not look at: the root's own files, and the
// directories the mapping passes over (a name with an extension at any
// level; a hidden, system, read-only or archive-flagged directory below the
// first level) with everything beneath them. For the report for scripts and
// the check's summary, the places among them that hold files whose
// attribute byte is exactly 0x20, each with the rule that kept the search
// away and its count of such files. The screens, the printed report and the
// counts of the search do not see them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/namespaces.h"
#include "scan/scan_values.h"

namespace stashfix::scan {

// The rule by which the mapping passes over a directory called name (as
// find first returns it) with this attribute byte, found in the root
// (firstLevel) or in a mapped directory below it; nothing when the mapping
// maps it.
std::optional<PassOverRule> PassOverRuleOf(std::string_view name, std::uint8_t attributes,
                                           bool firstLevel);

// Lists the root and every mapped directory for what the mapping passed
// over, and everything beneath that. Expects the search to have ended;
// writes nothing on the screen and changes neither the table nor a current
// directory. A directory passed over that cannot be read is a place of its
// own (Unread) and the pass goes on; a mapped directory that cannot be read
// again throws DosError, as the search would.
void FindBlindSpots();

// "root", "extension", "hidden", "system", "read-only", "archive",
// "reserved-bits", "below": the rule as the report names it.
std::string_view PassOverRuleName(PassOverRule rule);

}  // namespace stashfix::scan
