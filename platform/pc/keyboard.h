// The PC keyboard as DOS reports it: one character for an ordinary key, a
// zero character and the scan code for an extended key. Keys typed ahead
// wait in order and nothing discards them; the keys typed at the keyboard
// wait behind them in a buffer that holds 15, as the BIOS's does.
#pragma once

#include <string>
#include <string_view>

// The codes of the keys the program answers. An ordinary key is its
// character; an extended key is a zero character and its scan code.
constexpr std::string_view EscKey = "\x1b";
constexpr std::string_view EnterKey = "\r";

// The extended keys the keyboard reports and --keys names, with their scan codes.
struct ExtendedKey {
  std::string_view Name;  // as --keys writes it between braces
  unsigned char ScanCode;
};
inline constexpr ExtendedKey ExtendedKeys[] = {
    {"Up", 72},   {"Down", 80}, {"Left", 75}, {"Right", 77}, {"Home", 71}, {"End", 79},
    {"PgUp", 73}, {"PgDn", 81}, {"Ins", 82},  {"Del", 83},   {"F1", 59},   {"F2", 60},
    {"F3", 61},   {"F4", 62},   {"F5", 63},   {"F6", 64},    {"F7", 65},   {"F8", 66},
    {"F9", 67},   {"F10", 68},  {"F11", 133}, {"F12", 134},
};

// The scan code of the extended key called name; 0 when there is none.
constexpr unsigned char ScanCodeOf(std::string_view name) {
  for (const ExtendedKey& key : ExtendedKeys) {
    if (key.Name == name)
      return key.ScanCode;
  }
  return 0;
}

// An extended key's code as PollKey returns it: a zero and the scan code.
std::string ExtendedKeyCode(unsigned char scanCode);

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
