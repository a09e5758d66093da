// The screen's cells shown in the terminal through ncursesw, and the
// terminal's keys read through it.
//
// ncurses puts the terminal in its alternate screen where it has one, and
// gives the old screen back at the end; a DOS program's last screen stays up
// after it ends, so when the display closes the last frame is drawn once more
// on the normal screen, and the cursor left on the line below it. That
// repaint goes through tputs like everything ncurses sends, so a terminal's
// padding is delays and never text.
//
// What the terminal lacks is made up for: a locale that cannot encode a
// glyph gets the line-drawing set or an ASCII stand-in, a terminal without
// colours (or a user who asks for none with NO_COLOR) the looks of a
// monochrome adapter, one that cannot hide its
// cursor has it parked in the bottom right corner.
#include "platform/pc/terminal_display.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <string>

#include "platform/core/codepage.h"
#include "platform/pc/screen_cells.h"
#include "platform/pc/terminal_looks.h"

namespace stashfix::pc {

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
bool HasColours = false;
bool HasBrightColours = false;
bool CanHideCursor = false;
// For each cp437 character, whether the locale can encode its Unicode glyph.
std::array<bool, 256> LocaleShowsGlyph{};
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

// The attributes and colour pair that show a cell's PC attribute.
struct CellLook {
  attr_t Attributes = A_NORMAL;
  short Pair = 0;
};

CellLook LookOf(const ScreenCell& cell) {
  CellLook look;
  if (!HasColours) {
    const MonochromeLook mono = MonochromeLookOf(cell.Attribute);
    look.Attributes = (mono.Reverse ? A_REVERSE : A_NORMAL) | (mono.Bold ? A_BOLD : A_NORMAL) |
                      (mono.Blink ? A_BLINK : A_NORMAL);
    return look;
  }
  // With only 8 colours a bright foreground is shown bold.
  if (!HasBrightColours && cell.Foreground() >= 8)
    look.Attributes |= A_BOLD;
  if (cell.Blinking())
    look.Attributes |= A_BLINK;
  look.Pair = PairOf(cell.Foreground(), cell.Background());
  return look;
}

// What a cell's character is drawn as: its Unicode glyph where the locale
// can encode it, else the line-drawing character (in the alternate
// character set, or the ASCII that ncurses puts in for a terminal without
// one), else an ASCII stand-in.
struct CellGlyph {
  wchar_t Character = L' ';
  attr_t Attributes = A_NORMAL;  // A_ALTCHARSET for a line-drawing character
};

CellGlyph GlyphOf(std::uint8_t character) {
  if (LocaleShowsGlyph[character])
    return CellGlyph{static_cast<wchar_t>(Cp437CodePoint(character)), A_NORMAL};
  if (const char letter = LineDrawingLetterOf(character); letter != 0) {
    const chtype drawing = NCURSES_ACS(letter);
    return CellGlyph{static_cast<wchar_t>(drawing & A_CHARTEXT), drawing & A_ATTRIBUTES};
  }
  return CellGlyph{static_cast<wchar_t>(AsciiStandInOf(character)), A_NORMAL};
}

void FindGlyphsTheLocaleShows() {
  for (int character = 0; character < 256; ++character) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const auto code = static_cast<wchar_t>(Cp437CodePoint(static_cast<std::uint8_t>(character)));
    LocaleShowsGlyph[static_cast<size_t>(character)] =
        std::wcrtomb(bytes, code, &state) != static_cast<size_t>(-1);
  }
}

void DrawCell(int row, int column, const ScreenCell& cell) {
  const CellLook look = LookOf(cell);
  const CellGlyph glyph = GlyphOf(cell.Character);
  wchar_t text[2] = {glyph.Character, L'\0'};
  cchar_t wide{};
  setcchar(&wide, text, look.Attributes | glyph.Attributes, look.Pair, nullptr);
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
  const bool visible = TheScreenCells.CursorShown;
  if (visible != ShownCursorVisible) {
    curs_set(visible ? 1 : 0);
    ShownCursorVisible = visible;
  }
  ShownCursorRow = TheScreenCells.CursorRow;
  ShownCursorColumn = TheScreenCells.CursorColumn;
  // A cursor that cannot be hidden waits where it is least in the way.
  if (!visible && !CanHideCursor) {
    move(ScreenRows - 1, ScreenColumns - 1);
  } else {
    move(ShownCursorRow - 1, ShownCursorColumn - 1);
  }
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

// The bytes of a repaint, gathered by tputs (which turns padding into delay
// characters or waits, as the terminal needs) and written at once.
std::string Repaint;

int AppendToRepaint(int character) {
  Repaint += static_cast<char>(character);
  return character;
}

// Adds a terminfo string through tputs; nothing when the terminal lacks it.
void PutCapability(const char* text) {
  if (text != nullptr && text != reinterpret_cast<const char*>(-1))
    tputs(text, 1, AppendToRepaint);
}

void PutCursorTo(int row, int column) {
  PutCapability(tiparm(cursor_address, row - 1, column - 1));
}

// Why the terminal TERM names cannot show the screen, or "" when it can.
// Looked at before ncurses takes the terminal, so that a refusal leaves it
// untouched.
std::string TerminalTypeProblem() {
  const char* type = std::getenv("TERM");
  const std::string name = type != nullptr && *type != '\0' ? type : "(not set)";
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
    if (status == 1)
      return "the terminal type " + name + " is a hardcopy terminal; Stashfix needs a screen";
    return "the terminal type " + name + " (TERM) is not known";
  }
  const char* moveCursor = tigetstr("cup");
  const bool canMove = moveCursor != nullptr && moveCursor != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  if (!canMove) {
    return "the terminal type " + name +
           " cannot move the cursor (its terminfo entry has no cup); Stashfix needs a terminal "
           "with cursor addressing";
  }
  return "";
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

// The last frame once more on the normal screen, in the terminal's own
// terms: the attributes and glyphs of DrawCell, sent through tputs.
void RepaintOnNormalScreen(CursorAfterRepaint cursorAfter) {
  const ScreenCell* cells = ScreenCellData();
  Repaint.clear();
  PutCapability(clear_screen);
  for (int row = 1; row <= ScreenRows; ++row) {
    PutCursorTo(row, 1);
    attr_t shownAttributes = A_NORMAL;
    short shownPair = 0;
    bool started = false;
    for (int column = 1; column <= ScreenColumns; ++column) {
      const ScreenCell& cell = cells[(row - 1) * ScreenColumns + column - 1];
      const CellLook look = LookOf(cell);
      const CellGlyph glyph = GlyphOf(cell.Character);
      const attr_t attributes = look.Attributes | glyph.Attributes;
      if (!started || attributes != shownAttributes || look.Pair != shownPair) {
        vid_puts(attributes, look.Pair, nullptr, AppendToRepaint);
        shownAttributes = attributes;
        shownPair = look.Pair;
        started = true;
      }
      char bytes[MB_LEN_MAX];
      std::mbstate_t state{};
      const size_t length = std::wcrtomb(bytes, glyph.Character, &state);
      if (length != static_cast<size_t>(-1))
        Repaint.append(bytes, length);
    }
    vid_puts(A_NORMAL, 0, nullptr, AppendToRepaint);
  }
  if (cursorAfter == CursorAfterRepaint::AtProgramCursor) {
    // Another program writes on from where this one's cursor stood.
    PutCursorTo(TheScreenCells.CursorRow, TheScreenCells.CursorColumn);
  } else {
    // The shell's prompt comes where a DOS prompt would: at the start of the
    // cursor's line, or of the next line when the cursor stands inside one.
    const int promptRow =
        TheScreenCells.CursorColumn == 1 ? TheScreenCells.CursorRow : TheScreenCells.CursorRow + 1;
    PutCursorTo(std::min(promptRow, ScreenRows), 1);
    if (promptRow > ScreenRows)
      Repaint += "\r\n";
  }
  PutCapability(cursor_normal);
  WriteAll(Repaint);
  Repaint.clear();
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
  if (std::string problem = TerminalTypeProblem(); !problem.empty())
    return problem;
  // The size comes from the terminal itself: LINES and COLUMNS in the
  // environment would make ncurses draw a cut screen.
  use_env(FALSE);
  use_tioctl(TRUE);
  set_escdelay(EscapeDelayMilliseconds);
  Terminal = newterm(nullptr, stdout, stdin);
  if (Terminal == nullptr)
    return "the terminal type (TERM) is not known";
  if (COLS < ScreenColumns || LINES < ScreenRows) {
    const std::string problem = "the terminal library sees the terminal as " +
                                std::to_string(COLS) + " x " + std::to_string(LINES) +
                                "; Stashfix needs at least 80 x 25";
    endwin();
    delscreen(Terminal);
    Terminal = nullptr;
    return problem;
  }
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  DefineKeypadKeys();
  CanHideCursor = curs_set(0) != ERR;
  HasColours = has_colors() && !NoColourWanted();
  if (HasColours)
    DefineColourPairs();
  FindGlyphsTheLocaleShows();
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

bool TerminalFrameDue() {
  return TerminalDisplayIsOpen() && SteadyClock::now() - LastFrame >= FrameInterval;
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

void WaitForTerminalInput(int wakeDescriptor) {
  if (!TerminalDisplayIsOpen())
    return;
  // The library reads the terminal a byte at a time and hands out every
  // complete key before ReadTerminalKey(0) says none is left, so what it has
  // not read yet is all in the kernel.
  pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeDescriptor, POLLIN, 0}};
  poll(waits, wakeDescriptor >= 0 ? 2 : 1, -1);
}

void RingTerminalBell() {
  if (!BellCanRing)
    return;
  WriteAll("\a");
}

}  // namespace stashfix::pc
