// Keys as the program offers them and reads them: a key's name in angle
// brackets, as in "<A>utomated Backups" and "Press <Esc> Abort", and a whole
// key read at once.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/namespaces.h"
#include "platform/pc/screen.h"

namespace stashfix::run {

// "<", key, ">" at the cursor: the brackets in bracketColour, the key in
// keyColour, on background.
void WriteKeyInBrackets(std::string_view key, Colour bracketColour, Colour keyColour,
                        Colour background);

// Polls until a key comes and returns it upper-cased: one character, or a
// zero and the scan code for an extended key. Keys typed ahead are taken at
// once and none is discarded.
std::string PollWholeKey();

}  // namespace stashfix::run
