// Parts of the session that the keyboard uses (inside platform/ only).
#pragma once

// Writes the screen log, when one is asked for and the screen changed since
// it was last written. A log that cannot be written ends the run:
// ProgramEnd{1, a line that says why}.
void WriteScreenLogIfChanged();

// The signal that interrupted the session last (SIGINT, SIGQUIT, SIGTERM or
// SIGHUP), or 0 when none has since it started.
int ArrivedInterruptSignal();
// The descriptor that becomes readable when an interrupt signal arrives, for
// waits that rest in the kernel; -1 when there is none.
int InterruptWakeDescriptor();
