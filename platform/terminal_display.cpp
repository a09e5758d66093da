// The screen's cells shown in the terminal through ncursesw, and the
// terminal's keys read through it.
//
// ncurses puts the terminal in its alternate screen where it has one, and
// gives the old screen back at the end; a DOS program's last screen stays up
// after it ends, so when the display closes the last frame is drawn once more
// on the normal screen, and the cursor left on the line below it.
#include "platform/terminal_display.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/codepage.h"
#include "platform/screen_cells.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// At most about 30 frames a second while the program writes.
constexpr auto FrameInterval = std::chrono::milliseconds(33);
// A lone Esc is taken as Esc after this long without a following byte.
constexpr int EscapeDelayMilliseconds = 25;

SCREEN* Terminal = nullptr;
// Read by the speaker's player thread, which may ring the bell.
std::atomic<bool> BellCanRing{false};
bool Suspended = false;
bool HasBrightColours = false;
std::array<ScreenCell, ScreenRows * ScreenColumns> Shown{};
bool ShownIsValid = false;
bool ShownCursorVisible = false;
int ShownCursorRow = 0;
int ShownCursorColumn = 0;
std::uint64_t ShownGeneration = 0;
SteadyClock::time_point LastFrame;

// DOS orders its colours blue, green, cyan, red; the terminal red, green, yellow, blue.
constexpr short TerminalColourOfDos[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                          COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The colour pair that shows a DOS pair. With 16 colours pairs 1 to 128 are
// used. A terminal of 8 colours often has only 64 pairs (0 to 63), so there
// pair 0, fixed as white on black (DOS 7 on 0), takes that combination and the
// other 63 follow it round.
short PairOf(int foreground, int background) {
  if (HasBrightColours)
    return static_cast<short>(1 + foreground * 8 + background);
  return static_cast<short>(((foreground % 8) * 8 + background + 8) % 64);
}

void DefineColourPairs() {
  start_color();
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  HasBrightColours = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
  const int foregrounds = HasBrightColours ? 16 : 8;
  for (int foreground = 0; foreground < foregrounds; ++foreground) {
    for (int background = 0; background < 8; ++background) {
      const short pair = PairOf(foreground, background);
      if (pair == 0)
        continue;  // white on black already
      const short terminalForeground =
          static_cast<short>(TerminalColourOfDos[foreground % 8] + (foreground >= 8 ? 8 : 0));
      init_pair(pair, terminalForeground, TerminalColourOfDos[background]);
    }
  }
}

void DrawCell(int row, int column, const ScreenCell& cell) {
  attr_t attributes = A_NORMAL;
  // With only 8 colours a bright foreground is shown bold.
  if (!HasBrightColours && cell.Foreground() >= 8)
    attributes |= A_BOLD;
  if (cell.Blinking())
    attributes |= A_BLINK;
  wchar_t glyph[2] = {static_cast<wchar_t>(Cp437CodePoint(cell.Character)), L'\0'};
  cchar_t wide{};
  setcchar(&wide, glyph, attributes, PairOf(cell.Foreground(), cell.Background()), nullptr);
  mvadd_wch(row - 1, column - 1, &wide);
}

void DrawFrame() {
  const ScreenCell* cells = ScreenCellData();
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const size_t at = static_cast<size_t>((row - 1) * ScreenColumns + column - 1);
      const ScreenCell& cell = cells[at];
      if (ShownIsValid && Shown[at].Character == cell.Character &&
          Shown[at].Attribute == cell.Attribute) {
        continue;
      }
      DrawCell(row, column, cell);
      Shown[at] = cell;
    }
  }
  ShownIsValid = true;
  const bool visible = CursorIsVisible();
  if (visible != ShownCursorVisible) {
    curs_set(visible ? 1 : 0);
    ShownCursorVisible = visible;
  }
  ShownCursorRow = CursorRow();
  ShownCursorColumn = CursorColumn();
  move(ShownCursorRow - 1, ShownCursorColumn - 1);
  refresh();
  ShownGeneration = ScreenGeneration();
  LastFrame = SteadyClock::now();
}

// The terminal's size, from the kernel; 0 x 0 when it is not a terminal.
void ReadTerminalSize(int& widthColumns, int& heightRows) {
  winsize size{};
  widthColumns = heightRows = 0;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    widthColumns = size.ws_col;
    heightRows = size.ws_row;
  }
}

void WriteAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (written <= 0)
      return;
    done += static_cast<size_t>(written);
  }
}

std::string Capability(const char* name) {
  char* text = tigetstr(name);
  if (text == nullptr || text == reinterpret_cast<char*>(-1))
    return "";
  return text;
}

std::string CursorTo(int row, int column) {
  char* text = tiparm(tigetstr("cup"), row - 1, column - 1);
  return text ? text : "";
}

// Keypad mode turns on the cursor keys' sequences the key table knows, and on
// many terminals the numeric keypad's application mode too: its Enter, digits
// and signs then send Esc O and a letter, which the key table may not know
// (tmux's knows none of them) or may take for Home, End and the page keys.
// They are read as the characters the PC's keypad gives with Num Lock on, so
// that the keypad's Enter is Enter and no keypad key comes as an Esc.
struct KeypadKey {
  const char* Sequence;
  char Character;
};
constexpr KeypadKey KeypadKeys[] = {
    {"\x1bOM", '\r'}, {"\x1bOj", '*'}, {"\x1bOk", '+'}, {"\x1bOl", ','}, {"\x1bOm", '-'},
    {"\x1bOn", '.'},  {"\x1bOo", '/'}, {"\x1bOp", '0'}, {"\x1bOq", '1'}, {"\x1bOr", '2'},
    {"\x1bOs", '3'},  {"\x1bOt", '4'}, {"\x1bOu", '5'}, {"\x1bOv", '6'}, {"\x1bOw", '7'},
    {"\x1bOx", '8'},  {"\x1bOy", '9'}, {"\x1bOX", '='},
};
// The library's codes for them, above its own.
constexpr int KeypadKeyCodeBase = KEY_MAX + 1;

void DefineKeypadKeys() {
  for (size_t index = 0; index < std::size(KeypadKeys); ++index) {
    define_key(KeypadKeys[index].Sequence, 0);  // forget the key table's meaning
    define_key(KeypadKeys[index].Sequence, KeypadKeyCodeBase + static_cast<int>(index));
  }
}

enum class CursorAfterRepaint { BelowLastText, AtProgramCursor };

// The last frame once more on the normal screen, with plain terminfo strings.
void RepaintOnNormalScreen(CursorAfterRepaint cursorAfter) {
  const ScreenCell* cells = ScreenCellData();
  std::string out = Capability("clear");
  for (int row = 1; row <= ScreenRows; ++row) {
    out += CursorTo(row, 1);
    std::uint8_t attribute = 0xFF;
    for (int column = 1; column <= ScreenColumns; ++column) {
      const ScreenCell& cell = cells[(row - 1) * ScreenColumns + column - 1];
      if (cell.Attribute != attribute) {
        attribute = cell.Attribute;
        out += Capability("sgr0");
        const int foreground = cell.Foreground();
        if (cell.Blinking())
          out += Capability("blink");
        if (!HasBrightColours && foreground >= 8)
          out += Capability("bold");
        const int terminalForeground =
            TerminalColourOfDos[foreground % 8] + (HasBrightColours && foreground >= 8 ? 8 : 0);
        if (char* text = tiparm(tigetstr("setaf"), terminalForeground))
          out += text;
        if (char* text = tiparm(tigetstr("setab"), TerminalColourOfDos[cell.Background()])) {
          out += text;
        }
      }
      out += Cp437ToUtf8(
          std::string(1, static_cast<char>(cell.Character == 0 ? ' ' : cell.Character)));
    }
  }
  out += Capability("sgr0");
  if (cursorAfter == CursorAfterRepaint::AtProgramCursor) {
    // Another program writes on from where this one's cursor stood.
    out += CursorTo(CursorRow(), CursorColumn());
  } else {
    // The shell's prompt comes where a DOS prompt would: at the start of the
    // cursor's line, or of the next line when the cursor stands inside one.
    const int promptRow = CursorColumn() == 1 ? CursorRow() : CursorRow() + 1;
    out += CursorTo(std::min(promptRow, ScreenRows), 1);
    if (promptRow > ScreenRows)
      out += "\r\n";
  }
  out += Capability("cnorm");
  WriteAll(out);
}

}  // namespace

std::string OpenTerminalDisplay() {
  if (Terminal != nullptr)
    return "";
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return "standard input and output must be a terminal (or use --headless)";
  }
  int widthColumns = 0, heightRows = 0;
  ReadTerminalSize(widthColumns, heightRows);
  if (widthColumns < ScreenColumns || heightRows < ScreenRows) {
    return "the terminal is " + std::to_string(widthColumns) + " x " + std::to_string(heightRows) +
           "; Stashfix needs at least 80 x 25";
  }
  std::setlocale(LC_ALL, "");
  set_escdelay(EscapeDelayMilliseconds);
  Terminal = newterm(nullptr, stdout, stdin);
  if (Terminal == nullptr)
    return "the terminal type is not known (TERM)";
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  DefineKeypadKeys();
  curs_set(0);
  DefineColourPairs();
  BellCanRing = true;
  ShownIsValid = false;
  ShownCursorVisible = false;
  Suspended = false;
  DrawFrame();
  return "";
}

void CloseTerminalDisplay() {
  if (Terminal == nullptr)
    return;
  BellCanRing = false;
  if (!Suspended) {
    DrawFrame();
    endwin();
  }
  RepaintOnNormalScreen(CursorAfterRepaint::BelowLastText);
  delscreen(Terminal);
  Terminal = nullptr;
  Suspended = false;
}

bool TerminalDisplayIsOpen() {
  return Terminal != nullptr && !Suspended;
}

void SuspendTerminalDisplay() {
  if (Terminal == nullptr || Suspended)
    return;
  DrawFrame();
  curs_set(1);
  endwin();
  RepaintOnNormalScreen(CursorAfterRepaint::AtProgramCursor);
  Suspended = true;
}

void ResumeTerminalDisplay() {
  if (Terminal == nullptr || !Suspended)
    return;
  Suspended = false;
  reset_prog_mode();
  clearok(curscr, TRUE);
  ShownIsValid = false;
  ShownCursorVisible = true;
  DrawFrame();
}

void RefreshTerminalDisplay(bool force) {
  if (!TerminalDisplayIsOpen())
    return;
  if (ShownGeneration == ScreenGeneration() && ShownIsValid)
    return;
  if (!force && SteadyClock::now() - LastFrame < FrameInterval)
    return;
  DrawFrame();
}

int ReadTerminalKey(int waitMilliseconds) {
  if (!TerminalDisplayIsOpen())
    return -1;
  timeout(waitMilliseconds);
  wint_t key = 0;
  const int status = get_wch(&key);
  if (status == ERR)
    return -1;
  if (status == KEY_CODE_YES) {
    if (key == KEY_RESIZE) {
      // A new size: show every cell again.
      clearok(curscr, TRUE);
      ShownIsValid = false;
      DrawFrame();
      return -1;
    }
    const int keypadIndex = static_cast<int>(key) - KeypadKeyCodeBase;
    if (keypadIndex >= 0 && keypadIndex < static_cast<int>(std::size(KeypadKeys)))
      return KeypadKeys[keypadIndex].Character;
    return TerminalFunctionKeyBase + static_cast<int>(key);
  }
  return static_cast<int>(key);
}

void RingTerminalBell() {
  if (!BellCanRing)
    return;
  WriteAll("\a");
}
