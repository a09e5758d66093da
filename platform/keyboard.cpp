// The PC keyboard buffer: keys typed ahead (from --keys and the tests) first,
// then the keys typed at the terminal, decoded into the PC's key codes.
#include "platform/keyboard.h"

#include <utility>

#include "platform/dos_error.h"
#include "platform/key_decoder.h"
#include "platform/session.h"
#include "platform/session_internal.h"
#include "platform/speaker.h"
#include "platform/terminal_display.h"

namespace {

// Keys in DOS key codes: one character, or zero and a scan code. Keys typed
// ahead are all kept; the keys typed at the keyboard go to a buffer of the
// BIOS's size, and a key that finds it full is refused with a beep.
std::string TypedAheadKeys;
std::string BufferedKeys;
constexpr size_t BufferCapacityKeys = 15;

// How long one idle poll of the terminal rests in the kernel.
constexpr int PollRestMilliseconds = 20;
// How long one turn of a key wait rests before it looks for an interrupt again.
constexpr int WaitTurnMilliseconds = 200;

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

// Reads what the terminal has into the buffer: waiting up to waitMilliseconds
// when no key waits yet, otherwise only what has come. In headless mode (or
// with no session) there is nothing more to come.
void FillKeyBuffer(int waitMilliseconds) {
  if (!TerminalDisplayIsOpen()) {
    if (KeyWaits())
      return;
    throw ProgramEnd{1, "no more typed-ahead keys"};
  }
  for (int code = ReadTerminalKey(KeyWaits() ? 0 : waitMilliseconds); code != -1;
       code = ReadTerminalKey(0)) {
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

struct KeyName {
  std::string_view Name;
  unsigned char ScanCode;
};

constexpr KeyName KeyNames[] = {
    {"Up", 72},   {"Down", 80}, {"Left", 75}, {"Right", 77}, {"Home", 71}, {"End", 79},
    {"PgUp", 73}, {"PgDn", 81}, {"Ins", 82},  {"Del", 83},   {"F1", 59},   {"F2", 60},
    {"F3", 61},   {"F4", 62},   {"F5", 63},   {"F6", 64},    {"F7", 65},   {"F8", 66},
    {"F9", 67},   {"F10", 68},  {"F11", 133}, {"F12", 134},
};

}  // namespace

std::string PollKey() {
  PrepareForKeyWait();
  FillKeyBuffer(PollRestMilliseconds);
  if (!KeyWaits())
    return "";
  return TakeKey();
}

std::string WaitKey() {
  PrepareForKeyWait();
  FillKeyBuffer(WaitTurnMilliseconds);
  while (!KeyWaits())
    FillKeyBuffer(WaitTurnMilliseconds);
  // An extended key gives only its zero; the scan code goes with it.
  return TakeKey().substr(0, 1);
}

std::string ToUpper(std::string_view text) {
  std::string upper(text);
  for (char& character : upper) {
    if (character >= 'a' && character <= 'z')
      character = static_cast<char>(character - 'a' + 'A');
  }
  return upper;
}

std::string ParseKeyNotation(std::string_view notation) {
  std::string keys;
  for (size_t at = 0; at < notation.size(); ++at) {
    const char character = notation[at];
    if (character == '\\') {
      if (at + 1 >= notation.size())
        throw ProgramEnd{2, "a lone \\ at the end of the keys"};
      const char escaped = notation[++at];
      if (escaped == 'e') {
        keys += '\x1b';
      } else if (escaped == 'r') {
        keys += '\r';
      } else if (escaped == '\\') {
        keys += '\\';
      } else {
        throw ProgramEnd{2, std::string("unknown key escape \\") + escaped};
      }
    } else if (character == '{') {
      const size_t close = notation.find('}', at);
      if (close == std::string_view::npos)
        throw ProgramEnd{2, "a { without its }"};
      const std::string_view name = notation.substr(at + 1, close - at - 1);
      bool known = false;
      for (const KeyName& key : KeyNames) {
        if (key.Name == name) {
          keys += '\0';
          keys += static_cast<char>(key.ScanCode);
          known = true;
        }
      }
      if (!known)
        throw ProgramEnd{2, "unknown key name {" + std::string(name) + "}"};
      at = close;
    } else {
      keys += character;
    }
  }
  return keys;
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
