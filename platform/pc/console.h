// The console of our DOS (stashfix-dos): what a DOS program writes goes to
// the terminal, as lines of text in the colours Stashfix handed over with the
// screen; lines are read cooked (the terminal echoes and edits them); a key
// prompt takes one key without Enter; Ctrl+C is a break that the running
// command sees, SIGTERM and SIGHUP a stop. Texts are code page 437.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/namespaces.h"

namespace stashfix::pc {

// The environment variable that hands the console's colours to a child: the
// PC attribute byte as two hex digits ("1F": bright white on blue).
constexpr const char* ConsoleColourVariable = "STASHFIX_CONSOLE_COLOUR";

// The colours of ConsoleColourVariable's text, or none when it is not two hex digits.
std::optional<std::uint8_t> ConsoleColourOf(std::string_view text);

// Takes the console: the colours from ConsoleColourVariable (none: the
// terminal's own), the terminal's colour strings when standard output is a
// terminal (with NO_COLOR, the bold, reverse and blink that show the colours
// as a monochrome adapter would), the handlers for Ctrl+C, Ctrl+\, SIGTERM
// and SIGHUP.
void StartConsole();
// Gives it back: the terminal's attributes normal again, the handlers and
// the terminal's modes as they were.
void EndConsole();

// Writes text at the cursor in the console's colours; '\n' ends a line.
// While texts come faster than a frame (OutputFrameMilliseconds), they are
// gathered and shown together at the frame's end (by the next text, or
// KeepConsoleShown), before any read of the input, and at the end: a
// terminal is shown every line in order, only less often.
void WriteConsoleText(std::string_view text);
// The same with a line end after it.
void WriteConsoleLine(std::string_view text = {});
// Shows the texts gathered once they have waited a frame: for a long task
// that writes nothing meanwhile. ShowConsoleOutput shows them at once.
constexpr int OutputFrameMilliseconds = 20;
void KeepConsoleShown();
void ShowConsoleOutput();
// Shows that a break ended what was going on, as DOS shows it: "^C" and a
// line end. When the Ctrl+C came from a terminal that echoes control keys
// (ECHOCTL), the terminal has shown the "^C" already, and only the line end
// is written.
void WriteConsoleBreak();

// Reads one line typed (without its line end). False at the end of input or
// once a stop arrived. A Ctrl+C while the line is typed gives an empty line,
// with the break left to be seen.
bool ReadConsoleLine(std::string& line);
// Waits for one key, taken without Enter and not echoed: its character
// ("\x03" for Ctrl+C, which is also a break; the first byte of a key that
// sends a sequence, the rest of it dropped). "" at the end of input or once a
// stop arrived.
std::string WaitConsoleKey();

// True once Ctrl+C (or Ctrl+\) was typed since the last ClearConsoleBreak, or a stop arrived.
bool ConsoleBreakArrived();
void ClearConsoleBreak();
// True once SIGTERM or SIGHUP arrived: the one who started us wants us gone.
// From then on nothing more is written (the terminal may be gone) and every
// read ends; a command closes what it has open and ends.
bool ConsoleStopArrived();

// Test hooks. The console kept in memory: output gathered, input read from
// the text given (lines and keys alike), no terminal and no handlers.
void CaptureConsole(std::string_view input = {});
// What was written since CaptureConsole, in cp437.
std::string CapturedConsoleOutput();
// More input at the end of what waits.
void AddConsoleInput(std::string_view input);
// As if Ctrl+C had been typed, or SIGTERM had arrived.
void RaiseConsoleBreak();
void RaiseConsoleStop();
// As if Ctrl+C were typed once ReadFile has read bytes more of the drives'
// files (FileBytesRead): the next ConsoleBreakArrived sees it.
void BreakConsoleAfterFileBytes(std::uint64_t bytes);
// Back to the state before StartConsole or CaptureConsole.
void ResetConsole();

}  // namespace stashfix::pc
