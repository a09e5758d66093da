// The real terminal behind the screen and keyboard (inside platform/ only).
// Cells are drawn through ncursesw; only cells that changed since the last
// frame are sent, and frames are throttled while the program writes fast.
#pragma once

#include <string>

#include "platform/core/namespaces.h"

namespace stashfix::pc {

// Takes the terminal: cbreak, no echo, keypad, cursor hidden, no alternate
// screen. Returns "" on success, or a message (terminal too small, no terminal).
std::string OpenTerminalDisplay();
// Gives the terminal back with the last screen left standing and the cursor
// below it. Safe when the display is not open.
void CloseTerminalDisplay();
bool TerminalDisplayIsOpen();
// Hands the terminal over (normal modes, cursor shown) and takes it back.
void SuspendTerminalDisplay();
void ResumeTerminalDisplay();

// Draws the cells that changed: at once when forced, otherwise only when the
// last frame is older than the frame interval.
void RefreshTerminalDisplay(bool force);
// True when the display is open and the last frame is older than the frame
// interval: a change of the cells now would be shown at once.
bool TerminalFrameDue();

// Function keys come from ReadTerminalKey as this base plus the library's
// KEY_ code; anything below it is a character's code point.
constexpr int TerminalFunctionKeyBase = 0x200000;
// Waits up to waitMilliseconds for a key (resting in the kernel); returns its
// code, or -1 when none came.
int ReadTerminalKey(int waitMilliseconds);
// Rests in the kernel until the terminal has input, wakeDescriptor is
// readable (a signal's wake-up) or a signal arrives (a change of the
// window's size among them). Returns at once when the display is not open.
void WaitForTerminalInput(int wakeDescriptor);

// The terminal bell; safe to call from the speaker's player thread.
void RingTerminalBell();

}  // namespace stashfix::pc
