// The PC keyboard buffer: keys typed ahead (from --keys and the tests) first,
// then the terminal's keys, decoded into the PC's key codes.
#include "platform/keyboard.h"

#include <utility>

#include "platform/dos_error.h"
#include "platform/key_decoder.h"
#include "platform/session.h"
#include "platform/session_internal.h"
#include "platform/terminal_display.h"

namespace {

// The keyboard buffer, in DOS key codes: one character, or zero and a scan code.
std::string BufferedKeys;

// How long one idle poll of the terminal rests in the kernel.
constexpr int PollRestMilliseconds = 20;
// How long one turn of a key wait rests before it looks for an interrupt again.
constexpr int WaitTurnMilliseconds = 200;

size_t FirstKeyLength() {
  return (BufferedKeys.size() >= 2 && BufferedKeys[0] == '\0') ? 2 : 1;
}

// Reads what the terminal has within waitMilliseconds into the buffer. In
// headless mode (or with no session) there is nothing more to come.
void FillKeyBuffer(int waitMilliseconds) {
  if (!BufferedKeys.empty())
    return;
  if (!TerminalDisplayIsOpen())
    throw ProgramEnd{1, "no more typed-ahead keys"};
  for (int code = ReadTerminalKey(waitMilliseconds); code != -1; code = ReadTerminalKey(0)) {
    const bool isFunctionKey = code >= TerminalFunctionKeyBase;
    BufferedKeys +=
        DecodeTerminalKey(isFunctionKey, isFunctionKey ? code - TerminalFunctionKeyBase : code);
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
  FillKeyBuffer(PollRestMilliseconds);
  if (BufferedKeys.empty())
    return "";
  const size_t length = FirstKeyLength();
  std::string key = BufferedKeys.substr(0, length);
  BufferedKeys.erase(0, length);
  return key;
}

std::string WaitKey() {
  PrepareForKeyWait();
  while (BufferedKeys.empty())
    FillKeyBuffer(WaitTurnMilliseconds);
  // An extended key gives only its zero; the scan code goes with it.
  const size_t length = FirstKeyLength();
  std::string key = BufferedKeys.substr(0, 1);
  BufferedKeys.erase(0, length);
  return key;
}

std::string ExtendedKeyCode(unsigned char scanCode) {
  return std::string(1, '\0') + static_cast<char>(scanCode);
}

void TypeAhead(std::string_view dosKeys) {
  BufferedKeys += dosKeys;
}

std::string PendingKeys() {
  return BufferedKeys;
}

void ResetKeyboard() {
  BufferedKeys.clear();
}
