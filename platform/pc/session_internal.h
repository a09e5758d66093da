// Parts of the session that the keyboard uses (inside platform/ only).
#pragma once

#include "platform/core/namespaces.h"

namespace stashfix::pc {

// Writes the screen log, when one is asked for and the screen changed since
// it was last written. A log that cannot be written ends the run:
// ProgramEnd{1, a line that says why}.
void WriteScreenLogIfChanged();

}  // namespace stashfix::pc
