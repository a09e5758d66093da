// The PC keyboard buffer: keys typed ahead (from --keys and the tests) first,
// then the keys typed at the terminal, decoded into the PC's key codes.
#include "platform/pc/keyboard.h"

#include <utility>

#include "platform/core/dos_error.h"
#include "platform/core/interrupt.h"
#include "platform/pc/key_decoder.h"
#include "platform/pc/session.h"
#include "platform/pc/session_internal.h"
#include "platform/pc/speaker.h"
#include "platform/pc/terminal_display.h"

namespace stashfix::pc {

namespace {

// Keys in DOS key codes: one character, or zero and a scan code. Keys typed
// ahead are all kept; the keys typed at the keyboard go to a buffer of the
// BIOS's size, and a key that finds it full is refused with a beep.
std::string TypedAheadKeys;
std::string BufferedKeys;
constexpr size_t BufferCapacityKeys = 15;

// The length of the key at `at`: 2 for a zero and a scan code, else 1.
size_t KeyLengthAt(std::string_view keys, size_t at) {
  return (keys[at] == '\0' && at + 1 < keys.size()) ? 2 : 1;
}

size_t KeyCount(std::string_view keys) {
  size_t count = 0;
  for (size_t at = 0; at < keys.size(); at += KeyLengthAt(keys, at))
    ++count;
  return count;
}

// Takes the first key waiting: typed-ahead keys come first.
std::string TakeKey() {
  std::string& keys = TypedAheadKeys.empty() ? BufferedKeys : TypedAheadKeys;
  const size_t length = KeyLengthAt(keys, 0);
  std::string key = keys.substr(0, length);
  keys.erase(0, length);
  return key;
}

bool KeyWaits() {
  return !TypedAheadKeys.empty() || !BufferedKeys.empty();
}

// Reads what the terminal has into the buffer: when no key waits yet, first
// resting in the kernel until a key, a signal or a change of the window's
// size comes (never waking on a timer), otherwise only what has come. In
// headless mode (or with no session) there is nothing more to come.
void FillKeyBuffer() {
  if (!TerminalDisplayIsOpen()) {
    if (KeyWaits())
      return;
    throw ProgramEnd{1, "no more typed-ahead keys"};
  }
  if (!KeyWaits())
    WaitForTerminalInput(InterruptWakeDescriptor());
  CheckInterrupt();
  for (int code = ReadTerminalKey(0); code != -1; code = ReadTerminalKey(0)) {
    const bool isFunctionKey = code >= TerminalFunctionKeyBase;
    KeysArrive(
        DecodeTerminalKey(isFunctionKey, isFunctionKey ? code - TerminalFunctionKeyBase : code));
  }
  CheckInterrupt();
}

void PrepareForKeyWait() {
  FlushScreen();
  CheckInterrupt();
  WriteScreenLogIfChanged();
}

}  // namespace

std::string PollKey() {
  PrepareForKeyWait();
  FillKeyBuffer();
  if (!KeyWaits())
    return "";
  return TakeKey();
}

std::string WaitKey() {
  PrepareForKeyWait();
  FillKeyBuffer();
  while (!KeyWaits())
    FillKeyBuffer();
  // An extended key gives only its zero; the scan code goes with it.
  return TakeKey().substr(0, 1);
}

void TypeAhead(std::string_view dosKeys) {
  TypedAheadKeys += dosKeys;
}

void KeysArrive(std::string_view dosKeys) {
  for (size_t at = 0; at < dosKeys.size();) {
    const size_t length = KeyLengthAt(dosKeys, at);
    if (KeyCount(BufferedKeys) < BufferCapacityKeys) {
      BufferedKeys += dosKeys.substr(at, length);
    } else if (!TonesAreSounding()) {
      // One beep at a time however many keys are refused, so that a held
      // key cannot queue a long run of them.
      Beep();
    }
    at += length;
  }
}

std::string PendingKeys() {
  return TypedAheadKeys + BufferedKeys;
}

void ResetKeyboard() {
  TypedAheadKeys.clear();
  BufferedKeys.clear();
}

}  // namespace stashfix::pc
