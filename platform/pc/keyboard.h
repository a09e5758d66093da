// The PC keyboard as DOS reports it: one character for an ordinary key, a
// zero character and the scan code for an extended key. Keys typed ahead
// wait in order and nothing discards them; the keys typed at the keyboard
// wait behind them in a buffer that holds 15, as the BIOS's does.
#pragma once

#include <string>
#include <string_view>

// The key codes: EscKey, EnterKey, the extended keys and their scan codes.
#include "platform/core/namespaces.h"
#include "platform/pc/key_codes.h"

namespace stashfix::pc {

// Returns at once when a key waits: one character or "\0" + scan code.
// Flushes the screen first. While the keyboard is idle it rests in the
// kernel until a key, a signal or a change of the window's size comes, and
// then returns "" when that was no key, so that a loop over it neither spins
// a core nor wakes on a timer.
std::string PollKey();
// Waits for a key and returns one character; for an extended key only the
// zero character (the scan code is consumed with it).
std::string WaitKey();
// Test hook and --keys: appends DOS key codes (ParseKeyNotation's DosKeys) to
// the typed-ahead keys.
void TypeAhead(std::string_view dosKeys);
// Keys typed at the keyboard (the terminal's keys come this way, and tests
// use it as a hook): each goes into the buffer while it holds fewer than 15
// keys; a key that finds it full is dropped with a beep, and no second beep
// is queued while one still sounds.
void KeysArrive(std::string_view dosKeys);
// Keys typed ahead and at the keyboard, not yet read.
std::string PendingKeys();
// In headless mode (and in tests) a key wait with nothing typed ahead ends the
// run with ProgramEnd{1, "no more typed-ahead keys"} instead of waiting.
void ResetKeyboard();

}  // namespace stashfix::pc
