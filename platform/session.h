// Start and end of the PC session: the terminal taken and given back, the
// headless mode, the screen log.
#pragma once

#include <string>

struct SessionOptions {
  bool Headless = false;  // screen in memory only, keys only from TypeAhead
  std::string ScreenLog;  // file the screen is written to at each key wait and at the end
};

// Takes the terminal (unless headless): checks it is at least 80 x 25
// (otherwise throws ProgramEnd{2, message}), hides the cursor, installs the
// handlers for Ctrl+C, SIGTERM and SIGHUP. Resets the screen to a blank light
// grey on black.
void StartSession(const SessionOptions& options);
// Shows the screen now (the display is otherwise refreshed at a frame rate,
// before every key wait and at the end).
void FlushScreen();
// Writes the screen log, if any, restores the terminal (cursor shape, colours,
// modes) and leaves the last screen visible with the shell's prompt below it.
// Safe to call more than once and when StartSession was never called.
void EndSession();
// True when the session was started headless (or not started at all).
bool SessionIsHeadless();

// Throws ProgramEnd{130} once Ctrl+C, Ctrl+Backslash, SIGINT, SIGQUIT, SIGTERM or SIGHUP
// has arrived.
// The platform's own operations call it (screen writes, key waits, directory
// reads), so an interrupt ends even a long mapping promptly.
void CheckInterrupt();

// Hands the terminal to another program (the command interpreter): the
// screen is left as a shell expects it, cursor shown, normal modes.
void SuspendSession();
// Takes the terminal back and redraws the whole screen from the cells.
void ResumeSession();
