// The --keys notation: keys typed ahead written as text.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/namespaces.h"

namespace stashfix::pc {

// The keys of a notation as DOS key codes, or what is wrong with it.
struct ParsedKeys {
  std::string DosKeys;  // the keys, as TypeAhead takes them
  std::string Problem;  // empty when the notation is good; else why it is not
};

// Literal characters, \e Esc, \r Enter, \\ a backslash, and the names of
// ExtendedKeys between braces: {Up} {Down} {Left} {Right} {Home} {End} {PgUp}
// {PgDn} {Ins} {Del} {F1}..{F12}. The first fault found is the Problem.
ParsedKeys ParseKeyNotation(std::string_view notation);

}  // namespace stashfix::pc
