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

namespace stashfix::scan {

// Why the search does not look at a place: the root, which it never
// searches; a directory the mapping passes over, by the first of the rules
// that pass it over, in the order they are met (its name has an extension;
// it is hidden or system, which the listing leaves out; it is read-only, or
// carries the archive bit or bit 0x40 or 0x80, where only a directory whose
// attribute byte is exactly 0x10 is mapped); or a directory beneath such a one.
enum class PassOverRule { Root, Extension, Hidden, System, ReadOnly, Archive, ReservedBits, Below };

// One place the search does not look at that holds changed files (or that
// could not be read).
struct BlindSpot {
  std::string Path;  // full cp437 path, as the directory table's ("C:\" for the root)
  PassOverRule Rule = PassOverRule::Root;
  std::uint8_t Attributes = 0;  // the directory's attribute byte; 0 for the root
  std::string Below;            // Below: the directory passed over that it lies beneath
  std::int64_t ChangedFiles = 0;
  // "" or why the directory could not be read ("Error 57: Device I/O
  // error"); what lies beneath it is then not looked at either.
  std::string Unread;
};

// The places in the order they are found: the root, then each mapped
// directory's passed-over subdirectories in the order of the mapping (the
// first level, then branch by branch, slot by slot), each followed by the
// directories beneath it, breadth first.
extern std::vector<BlindSpot> BlindSpotList;
// The files whose attribute byte is exactly 0x20 in all of them.
extern std::int64_t BlindSpotChangedFiles;
// True once FindBlindSpots has run in this run.
extern bool BlindSpotsFound;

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

// Nothing found, the pass not run (tests run several programs in one process).
void ResetBlindSpots();

}  // namespace stashfix::scan
