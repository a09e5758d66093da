// The interrupt flag: Ctrl+C, Ctrl+Backslash and the signals that end a run
// (SIGINT, SIGQUIT, SIGTERM, SIGHUP), noted by a handler while the session
// watches for them, with a wake pipe for the waits that rest in the kernel.
// The platform's long operations check it wherever they are.
#pragma once

#include "platform/core/namespaces.h"

namespace stashfix::core {

// Installs the handlers, once (the wake pipe is made once for the whole
// process). The session does so before the terminal library starts, which
// then leaves these signals to us.
void InstallInterruptHandlers();
// Puts back the handlers that were there before; safe when none are installed.
void RemoveInterruptHandlers();
// Forgets an interrupt that has arrived (a new session starts without one).
void ClearInterrupt();

// Throws ProgramEnd{130} once Ctrl+C, Ctrl+Backslash, SIGINT, SIGQUIT, SIGTERM or SIGHUP
// has arrived.
// The platform's own operations call it (screen writes, key waits, directory
// reads), so an interrupt ends even a long mapping promptly.
void CheckInterrupt();
// True once one of them has arrived in this session: the waits of the end of
// the run (tones, the printer's command), which do not throw, stop at once.
bool InterruptHasArrived();

// The signal that interrupted the session last (SIGINT, SIGQUIT, SIGTERM or
// SIGHUP), or 0 when none has since it started.
int ArrivedInterruptSignal();
// The descriptor that becomes readable when an interrupt signal arrives, for
// waits that rest in the kernel; -1 when there is none.
int InterruptWakeDescriptor();

}  // namespace stashfix::core
