// Start and end of the PC session: the terminal taken and given back, the
// headless mode, the screen log.
#pragma once

#include <string>

#include "platform/core/namespaces.h"

namespace stashfix::pc {

struct SessionOptions {
  bool Headless = false;  // screen in memory only, keys only from TypeAhead
};

// Opens path as the screen log of the next session, before it starts, so
// that a file that cannot be one is refused while the terminal is still the
// shell's: created, or emptied when it exists (see OpenOutputFile). The
// screen is written to it at each key wait and at the end. Returns "" or why
// path cannot be the log.
std::string OpenScreenLog(const std::string& path);

// Takes the terminal (unless headless): checks it can show the 80 x 25
// screen (otherwise throws ProgramEnd{2, message}), hides the cursor,
// installs the handlers for Ctrl+C, SIGTERM and SIGHUP. Resets the screen to
// a blank light grey on black.
void StartSession(const SessionOptions& options);
// Shows the screen now (the display is otherwise refreshed at a frame rate,
// before every key wait and at the end).
void FlushScreen();
// Writes the screen log, if any, restores the terminal (cursor shape, colours,
// modes) and leaves the last screen visible with the shell's prompt below it.
// Returns "" or one line saying the screen log could not be written. Safe to
// call more than once and when StartSession was never called (it then only
// closes a screen log opened for it).
std::string EndSession();
// True when the session was started headless (or not started at all).
bool SessionIsHeadless();

// Hands the terminal to another program (the command interpreter): the
// screen is left as a shell expects it, cursor shown, normal modes.
void SuspendSession();
// Takes the terminal back and redraws the whole screen from the cells.
void ResumeSession();

}  // namespace stashfix::pc
