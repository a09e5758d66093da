// The PC keyboard as DOS reports it: one character for an ordinary key, a
// zero character and the scan code for an extended key. Keys typed ahead
// wait in order and nothing discards them; the keys typed at the keyboard
// wait behind them in a buffer that holds 15, as the BIOS's does.
#pragma once

#include <string>
#include <string_view>

// Returns at once: "" when no key waits, otherwise one character or
// "\0" + scan code. Flushes the screen first. (While the keyboard is idle it
// may rest briefly in the kernel, so that a loop over it does not spin a core.)
std::string PollKey();
// Waits for a key and returns one character; for an extended key only the
// zero character (the scan code is consumed with it).
std::string WaitKey();
// Letters a-z become A-Z; other characters stay.
std::string ToUpper(std::string_view text);

// Scan codes of the extended keys.
constexpr char ScanUp = 72, ScanDown = 80, ScanLeft = 75, ScanRight = 77, ScanHome = 71,
               ScanEnd = 79, ScanPageUp = 73, ScanPageDown = 81, ScanInsert = 82, ScanDelete = 83,
               ScanF1 = 59, ScanF10 = 68;
constexpr unsigned char ScanF11 = 133, ScanF12 = 134;

// Parses the --keys notation into DOS key codes: literal characters, \e Esc,
// \r Enter, \\ a backslash, {Up} {Down} {Left} {Right} {Home} {End} {PgUp}
// {PgDn} {Ins} {Del} {F1}..{F12}. Throws ProgramEnd{2, message} on bad notation.
std::string ParseKeyNotation(std::string_view notation);

// Test hook and --keys: appends DOS key codes (as ParseKeyNotation gives) to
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
