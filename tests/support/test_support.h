// Test support: the program run in-process with typed-ahead keys, the PC put
// back to its start state, fixture images, and screen checks.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/dos_error.h"
#include "tests/support/stashfix_names.h"

// Puts the platform (screen, keys, speaker, clock, drives, printer) and every
// program-wide value back to the state of a fresh process.
void ResetEverything();

// Runs the whole program in-process: ResetEverything, then RunStashfix with
// "--headless" and "--sound off" in front of the given arguments, with the
// BIOS tick clock standing still, so that the map and search times shown are
// the same in every run. Returns the exit status; the screen, tones, printer
// bytes and drives stay for inspection.
int RunInProcess(std::vector<std::string> arguments);

// The DOS key codes of a --keys notation; a bad notation fails the test.
std::string DosKeysOf(std::string_view notation);

// Runs step, which may end the run: the exit status of the ProgramEnd that
// ended it, or nullopt when step returned.
template <typename Step>
std::optional<int> EndStatusOf(Step step) {
  try {
    step();
  } catch (const ProgramEnd& end) {
    return end.ExitStatus;
  }
  return std::nullopt;
}

// The number, or the message, of the DosError operation throws; 0 or ""
// when it throws none.
int ErrorNumberOf(const std::function<void()>& operation);
std::string ErrorMessageOf(const std::function<void()>& operation);

// Path of a fixture image built by tests/fixtures/make_NAME.sh.
std::string FixtureImage(std::string_view name);
// A file in the fixture folder (for files a fixture script documents).
std::string FixtureFile(std::string_view name);
// A fresh, empty scratch folder for this test, under the build tree. It is
// removed once the test has passed (kept when it failed, to be looked at).
std::string ScratchFolder();
// The end of a test: its scratch folders removed (remove) or kept, and forgotten.
void EndScratchFolders(bool remove);

// While it lives, files cannot grow past `bytes`: writes beyond fail with
// EFBIG, as they would on a full disk (SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  unsigned long previousBytes_ = 0;
  void (*previousHandler_)(int) = nullptr;
};

// True while process `pid` runs (a zombie counts as ended).
bool ProcessIsRunning(int pid);
// The whole of a file, byte for byte ("" when it cannot be read).
std::string FileBytes(const std::string& path);
// The lines of a text, without their line feeds.
std::vector<std::string> LinesOf(const std::string& text);
// The licence's copyright line as the programs' --version says it:
// "Copyright (C) 2026 The Stashfix maintainers" (the licence writes "(c)").
std::string LicenceCopyrightLine();
// The bytes of fixture image `name`.
std::string FixtureBytes(std::string_view name);
// Where, in an image's bytes, the one directory entry named paddedName
// (blank-padded 8 + 3) with the directory attribute starts; npos, and a
// failure of the test, when there is none or more than one.
std::size_t DirectoryEntryAt(const std::string& bytes, std::string_view paddedName);

// count paths "C:\DIR01", "C:\DIR02", ... with the number in `digits` digits.
std::vector<std::string> NumberedPaths(int count, int digits);

// How many tones of this frequency and length were queued; CountBeeps counts
// the standard beep (125 Hz, 2 ticks).
int CountTones(int frequencyHz, int durationTicks);
int CountBeeps();

// Converts UTF-8 text with box characters into cp437 bytes, so that expected
// screen rows can be written readably: Cp437("╒══╕").
std::string Cp437(std::string_view utf8);

// The cp437 text of row, columns first..last (inclusive).
std::string ScreenText(int row, int firstColumn, int lastColumn);

// Checks that text stands at row, column in foreground on background.
// Returns a gtest result that names the first differing cell.
::testing::AssertionResult TextAt(int row, int column, std::string_view cp437Text, int foreground,
                                  int background);
// One piece of a screen row: text (cp437) in foreground on background.
struct ScreenPiece {
  std::string Text;
  int Foreground = 15;
  int Background = 1;
};
// Checks that the pieces stand one after another from row, column.
::testing::AssertionResult PiecesAt(int row, int column, const std::vector<ScreenPiece>& pieces);
// Checks that every cell of row, columns first..last has these colours.
::testing::AssertionResult ColoursAt(int row, int firstColumn, int lastColumn, int foreground,
                                     int background);
// The whole screen as 25 numbered lines, for failure messages.
std::string ScreenDump();
