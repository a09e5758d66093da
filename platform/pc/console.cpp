// The console of our DOS: text to standard output in the colours handed
// over, lines and keys from standard input, Ctrl+C as a break and SIGTERM
// and SIGHUP as a stop. The colours are sent through terminfo (tputs), never
// as fixed escape sequences, so that a terminal's own strings and padding
// are used.
#include "platform/pc/console.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <poll.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "platform/core/codepage.h"
#include "platform/drives/dos_files.h"
#include "platform/pc/terminal_looks.h"

namespace stashfix::pc {

namespace {

volatile std::sig_atomic_t BreakArrived = 0;
volatile std::sig_atomic_t StopArrived = 0;
// The last break came from the terminal (its Ctrl+C key), not from kill.
volatile std::sig_atomic_t BreakFromTerminal = 0;

// The test hook's Ctrl+C: once FileBytesRead reaches this.
std::optional<std::uint64_t> BreakAtFileBytes;

bool Started = false;
bool Captured = false;
std::string CapturedOutput;
std::string CapturedInput;
std::size_t CapturedInputPosition = 0;

// The terminfo strings that set the console's colours, and the one that
// sets them back; "" when there are none.
std::string ColourStrings;
std::string NormalStrings;
bool ColourShown = false;

// Output gathered while texts come faster than a frame, and when the
// terminal was last given what was gathered.
using SteadyClock = std::chrono::steady_clock;
constexpr std::size_t HeldOutputLimit = 64 * 1024;
std::string HeldOutput;
SteadyClock::time_point LastShown;

constexpr int BreakSignals[] = {SIGINT, SIGQUIT};
constexpr int StopSignals[] = {SIGTERM, SIGHUP};
constexpr int HandledSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction PreviousActions[std::size(HandledSignals)];
bool HandlersInstalled = false;

extern "C" void NoteBreak(int, siginfo_t* info, void*) {
  BreakArrived = 1;
  // The terminal's line discipline sends its signals from the kernel.
  BreakFromTerminal = info != nullptr && info->si_code == SI_KERNEL ? 1 : 0;
}

extern "C" void NoteStop(int) {
  StopArrived = 1;
  BreakArrived = 1;
}

// No SA_RESTART: a read waiting for a key returns at once.
void InstallHandlers() {
  for (std::size_t i = 0; i < std::size(HandledSignals); ++i) {
    const int signalNumber = HandledSignals[i];
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    action.sa_handler = SIG_IGN;  // SIGPIPE: a closed output is a failed write
    for (const int breakSignal : BreakSignals) {
      if (signalNumber == breakSignal) {
        action.sa_sigaction = NoteBreak;
        action.sa_flags = SA_SIGINFO;
      }
    }
    for (const int stopSignal : StopSignals) {
      if (signalNumber == stopSignal)
        action.sa_handler = NoteStop;
    }
    sigaction(signalNumber, &action, &PreviousActions[i]);
  }
  HandlersInstalled = true;
}

void RemoveHandlers() {
  if (!HandlersInstalled)
    return;
  for (std::size_t i = 0; i < std::size(HandledSignals); ++i)
    sigaction(HandledSignals[i], &PreviousActions[i], nullptr);
  HandlersInstalled = false;
}

// Writes all of bytes to standard output; gives up on an error, or when a
// stop arrives while a write waits.
void WriteOut(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR && StopArrived == 0) {
      continue;
    } else {
      return;
    }
  }
}

// Gives the terminal what was gathered.
void ShowHeldOutput(SteadyClock::time_point now) {
  LastShown = now;
  if (HeldOutput.empty())
    return;
  WriteOut(HeldOutput);
  HeldOutput.clear();
}

std::string TerminfoBytes;

int GatherTerminfoByte(int character) {
  TerminfoBytes += static_cast<char>(character);
  return character;
}

// The bytes of a terminfo string as tputs sends it; "" when the terminal lacks it.
std::string TerminfoText(const char* capability) {
  TerminfoBytes.clear();
  if (capability != nullptr && capability != reinterpret_cast<const char*>(-1))
    tputs(capability, 1, GatherTerminfoByte);
  return TerminfoBytes;
}

// DOS orders its colours blue, green, cyan, red; the terminal red, green, yellow, blue.
constexpr int TerminalColourOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The strings that show attribute as a monochrome adapter would, for a user
// who wants no colours: bold, reverse and blink where the terminal has them.
void FindMonochromeStrings(std::uint8_t attribute) {
  const MonochromeLook look = MonochromeLookOf(attribute);
  std::string strings = TerminfoText(tigetstr("sgr0"));
  if (look.Bold)
    strings += TerminfoText(tigetstr("bold"));
  if (look.Reverse)
    strings += TerminfoText(tigetstr("rev"));
  if (look.Blink)
    strings += TerminfoText(tigetstr("blink"));
  ColourStrings = strings;
  NormalStrings = TerminfoText(tigetstr("sgr0"));
}

// The strings that show attribute on the terminal of standard output; both
// "" when it is no terminal or cannot set colours.
void FindColourStrings(std::uint8_t attribute) {
  ColourStrings.clear();
  NormalStrings.clear();
  if (!isatty(STDOUT_FILENO))
    return;
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK)
    return;
  if (NoColourWanted()) {
    FindMonochromeStrings(attribute);
    del_curterm(cur_term);
    return;
  }
  const char* foreground = tigetstr("setaf");
  const char* background = tigetstr("setab");
  const int colours = tigetnum("colors");
  if (foreground != nullptr && foreground != reinterpret_cast<const char*>(-1) &&
      background != nullptr && background != reinterpret_cast<const char*>(-1) && colours >= 8) {
    const int foregroundNumber = attribute & 0x0F;
    const int backgroundNumber = (attribute >> 4) & 0x07;
    const bool bright = foregroundNumber >= 8;
    int shownForeground = TerminalColourOfDos[foregroundNumber & 7];
    if (bright && colours >= 16)
      shownForeground += 8;
    std::string strings = TerminfoText(tigetstr("sgr0"));
    if (bright && colours < 16)
      strings += TerminfoText(tigetstr("bold"));
    strings += TerminfoText(tiparm(foreground, shownForeground));
    strings += TerminfoText(tiparm(background, TerminalColourOfDos[backgroundNumber]));
    ColourStrings = strings;
    NormalStrings = TerminfoText(tigetstr("sgr0"));
  }
  del_curterm(cur_term);
}

// The console's characters as the terminal shows them: the controls a DOS
// console acts on (line end, return, tab, bell, backspace) as themselves,
// every other byte as its cp437 glyph in UTF-8.
std::string TerminalTextOf(std::string_view text) {
  std::string shown;
  std::size_t runStart = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool control = i < text.size() && (text[i] == '\n' || text[i] == '\r' ||
                                             text[i] == '\t' || text[i] == '\a' || text[i] == '\b');
    if (i == text.size() || control) {
      shown += Cp437ToUtf8(text.substr(runStart, i - runStart));
      if (control)
        shown += text[i];
      runStart = i + 1;
    }
  }
  return shown;
}

// One byte of standard input: 1 read, 0 at the end of input, -1 when a
// signal ended the wait.
int ReadInputByte(unsigned char& byte) {
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got == 1)
      return 1;
    if (got == 0)
      return 0;
    if (errno == EINTR) {
      if (BreakArrived != 0 || StopArrived != 0)
        return -1;
      continue;
    }
    return 0;
  }
}

// The number of bytes of the UTF-8 sequence that starts with lead (1 for a
// byte that starts none).
std::size_t Utf8LengthOf(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0)
    return 2;
  if ((lead & 0xF0) == 0xE0)
    return 3;
  if ((lead & 0xF8) == 0xF0)
    return 4;
  return 1;
}

// The key of a terminal in non-canonical mode: one byte, or one UTF-8
// character as its cp437 byte; the rest of an escape sequence (a cursor or
// function key) is dropped.
std::string ReadTerminalKey() {
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0)
    return "";
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  std::string key;
  unsigned char byte = 0;
  const int got = ReadInputByte(byte);
  if (got == 1) {
    std::string bytes(1, static_cast<char>(byte));
    // What follows at once belongs to the same key.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    const std::size_t wanted = byte == 0x1B ? 16 : Utf8LengthOf(byte);
    while (bytes.size() < wanted) {
      unsigned char next = 0;
      if (read(STDIN_FILENO, &next, 1) != 1)
        break;
      bytes += static_cast<char>(next);
    }
    key = byte == 0x1B || byte < 0x80 ? bytes.substr(0, 1) : Utf8ToCp437(bytes).substr(0, 1);
  } else if (got < 0 && StopArrived == 0) {
    key = "\x03";
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return key;
}

}  // namespace

std::optional<std::uint8_t> ConsoleColourOf(std::string_view text) {
  if (text.size() != 2)
    return std::nullopt;
  int value = 0;
  for (const char digit : text) {
    int number = 0;
    if (digit >= '0' && digit <= '9') {
      number = digit - '0';
    } else if (digit >= 'A' && digit <= 'F') {
      number = digit - 'A' + 10;
    } else if (digit >= 'a' && digit <= 'f') {
      number = digit - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + number;
  }
  return static_cast<std::uint8_t>(value);
}

void StartConsole() {
  ResetConsole();
  const char* colourText = std::getenv(ConsoleColourVariable);
  if (colourText != nullptr) {
    if (const std::optional<std::uint8_t> colour = ConsoleColourOf(colourText))
      FindColourStrings(*colour);
  }
  InstallHandlers();
  Started = true;
}

namespace {

// True when standard output takes a few bytes at once: after a stop the
// terminal may be gone, or its output held (Ctrl+S), and nothing may wait on it.
bool OutputTakesBytesNow() {
  pollfd output{STDOUT_FILENO, POLLOUT, 0};
  return poll(&output, 1, 100) == 1 && (output.revents & POLLOUT) != 0 &&
         (output.revents & (POLLERR | POLLHUP)) == 0;
}

}  // namespace

void EndConsole() {
  // The terminal's colours go back to normal, after a stop too when the
  // terminal is still there.
  if (Started && (StopArrived == 0 || OutputTakesBytesNow())) {
    ShowHeldOutput(SteadyClock::now());
    if (ColourShown)
      WriteOut(NormalStrings);
  }
  HeldOutput.clear();
  RemoveHandlers();
  Started = false;
  ColourShown = false;
}

void WriteConsoleText(std::string_view text) {
  if (StopArrived != 0)
    return;
  if (Captured) {
    CapturedOutput += text;
    return;
  }
  if (!ColourShown) {
    HeldOutput += ColourStrings;
    ColourShown = true;
  }
  HeldOutput += TerminalTextOf(text);
  const SteadyClock::time_point now = SteadyClock::now();
  if (now - LastShown >= std::chrono::milliseconds(OutputFrameMilliseconds) ||
      HeldOutput.size() >= HeldOutputLimit) {
    ShowHeldOutput(now);
  }
}

void KeepConsoleShown() {
  const SteadyClock::time_point now = SteadyClock::now();
  if (StopArrived == 0 && !HeldOutput.empty() &&
      now - LastShown >= std::chrono::milliseconds(OutputFrameMilliseconds)) {
    ShowHeldOutput(now);
  }
}

void ShowConsoleOutput() {
  if (StopArrived == 0)
    ShowHeldOutput(SteadyClock::now());
}

void WriteConsoleLine(std::string_view text) {
  WriteConsoleText(std::string(text) + '\n');
}

void WriteConsoleBreak() {
  bool echoed = false;
  if (!Captured && BreakFromTerminal != 0 && isatty(STDIN_FILENO)) {
    termios modes{};
    echoed = tcgetattr(STDIN_FILENO, &modes) == 0 && (modes.c_lflag & ECHO) != 0 &&
             (modes.c_lflag & ECHOCTL) != 0;
  }
  WriteConsoleLine(echoed ? "" : "^C");
}

bool ReadConsoleLine(std::string& line) {
  line.clear();
  if (StopArrived != 0)
    return false;
  ShowConsoleOutput();
  if (Captured) {
    if (CapturedInputPosition >= CapturedInput.size())
      return false;
    std::size_t end = CapturedInput.find('\n', CapturedInputPosition);
    if (end == std::string::npos)
      end = CapturedInput.size();
    line = CapturedInput.substr(CapturedInputPosition, end - CapturedInputPosition);
    CapturedInputPosition = end < CapturedInput.size() ? end + 1 : end;
  } else {
    std::string typed;
    bool any = false;
    for (;;) {
      unsigned char byte = 0;
      const int got = ReadInputByte(byte);
      if (got < 0)
        return StopArrived == 0;  // a break gives an empty line
      if (got == 0) {
        if (!any) {
          // The end of input typed at a terminal (Ctrl+D) echoes nothing:
          // what is written next starts on a line of its own.
          if (isatty(STDIN_FILENO))
            WriteConsoleText("\n");
          return false;
        }
        break;
      }
      any = true;
      if (byte == '\n')
        break;
      typed += static_cast<char>(byte);
    }
    line = Utf8ToCp437(typed);
  }
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return true;
}

std::string WaitConsoleKey() {
  if (StopArrived != 0)
    return "";
  ShowConsoleOutput();
  if (Captured) {
    if (BreakArrived != 0)
      return "\x03";
    if (CapturedInputPosition >= CapturedInput.size())
      return "";
    return std::string(1, CapturedInput[CapturedInputPosition++]);
  }
  if (isatty(STDIN_FILENO))
    return ReadTerminalKey();
  unsigned char byte = 0;
  const int got = ReadInputByte(byte);
  if (got == 1)
    return std::string(1, static_cast<char>(byte));
  return got < 0 && StopArrived == 0 ? "\x03" : "";
}

bool ConsoleBreakArrived() {
  if (BreakAtFileBytes && FileBytesRead() >= *BreakAtFileBytes) {
    BreakAtFileBytes.reset();
    BreakArrived = 1;
  }
  return BreakArrived != 0;
}

void ClearConsoleBreak() {
  if (StopArrived == 0)
    BreakArrived = 0;
}

bool ConsoleStopArrived() {
  return StopArrived != 0;
}

void CaptureConsole(std::string_view input) {
  ResetConsole();
  Captured = true;
  CapturedInput = input;
}

std::string CapturedConsoleOutput() {
  return CapturedOutput;
}

void AddConsoleInput(std::string_view input) {
  CapturedInput += input;
}

void RaiseConsoleBreak() {
  BreakArrived = 1;
}

void RaiseConsoleStop() {
  StopArrived = 1;
  BreakArrived = 1;
}

void BreakConsoleAfterFileBytes(std::uint64_t bytes) {
  BreakAtFileBytes = FileBytesRead() + bytes;
}

void ResetConsole() {
  RemoveHandlers();
  BreakAtFileBytes.reset();
  Started = false;
  Captured = false;
  CapturedOutput.clear();
  CapturedInput.clear();
  CapturedInputPosition = 0;
  ColourStrings.clear();
  NormalStrings.clear();
  ColourShown = false;
  HeldOutput.clear();
  LastShown = SteadyClock::time_point{};
  BreakArrived = 0;
  StopArrived = 0;
  BreakFromTerminal = 0;
}

}  // namespace stashfix::pc
