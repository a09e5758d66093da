#include "tests/support/test_support.h"

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/command_line.h"
#include "app/program_flow.h"
#include "dos/shell/interpreter.h"
#include "platform/core/clock.h"
#include "platform/core/codepage.h"
#include "platform/drives/dos_drives.h"
#include "platform/fat/fat_volume.h"
#include "platform/fat/kept_listings.h"
#include "platform/pc/command_tail.h"
#include "platform/pc/console.h"
#include "platform/pc/key_notation.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/printer.h"
#include "platform/pc/screen.h"
#include "platform/pc/speaker.h"
#include "tests/support/stashfix_names.h"

void ResetEverything() {
  ResetScreen();
  ResetKeyboard();
  ResetSpeaker();
  ResetClock();
  ResetDrives();
  SetListingBudget(DefaultListingBudget);
  SetFatKeptWholeLimit(UINT64_MAX);
  ResetPrinter();
  SetCommandTail("");
  ResetProgramState();
  ResetConsole();
  ResetInterpreter();
}

int RunInProcess(std::vector<std::string> arguments) {
  ResetEverything();
  SetTickScript({0});
  arguments.insert(arguments.begin(), {"--headless", "--sound", "off"});
  return RunStashfix(arguments);
}

std::string DosKeysOf(std::string_view notation) {
  const ParsedKeys keys = ParseKeyNotation(notation);
  EXPECT_EQ(keys.Problem, "") << "keys " << notation;
  return keys.DosKeys;
}

int ErrorNumberOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const DosError& error) {
    return error.Number;
  }
  return 0;
}

std::string ErrorMessageOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const DosError& error) {
    return error.Message;
  }
  return "";
}

std::string FixtureImage(std::string_view name) {
  return std::string(STASHFIX_FIXTURE_DIR) + "/" + std::string(name) + ".img";
}

std::string FixtureFile(std::string_view name) {
  return std::string(STASHFIX_FIXTURE_DIR) + "/" + std::string(name);
}

namespace {

// The scratch folders made since the test started.
std::vector<std::filesystem::path>& ScratchFolders() {
  static std::vector<std::filesystem::path> folders;
  return folders;
}

}  // namespace

std::string ScratchFolder() {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
  for (auto& c : name) {
    if (c == '/')
      c = '_';
  }
  const auto folder = std::filesystem::path(STASHFIX_FIXTURE_DIR) / "scratch" /
                      (name + "." + std::to_string(counter++));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  ScratchFolders().push_back(folder);
  return folder.string();
}

void EndScratchFolders(bool remove) {
  for (const std::filesystem::path& folder : ScratchFolders()) {
    std::error_code error;
    if (remove)
      std::filesystem::remove_all(folder, error);
  }
  ScratchFolders().clear();
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  previousBytes_ = limit.rlim_cur;
  previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = previousBytes_;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previousHandler_);
}

bool ProcessIsRunning(int pid) {
  // /proc/PID/stat: "PID (NAME) STATE ..."; the name may hold blanks.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos || nameEnd + 2 >= text.size())
    return false;
  return text[nameEnd + 2] != 'Z';
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::string LicenceCopyrightLine() {
  for (std::string line : LinesOf(FileBytes(std::string(STASHFIX_SOURCE_DIR) + "/LICENSE"))) {
    if (line.rfind("Copyright (c) ", 0) == 0)
      return line.replace(10, 3, "(C)");
  }
  ADD_FAILURE() << "LICENSE has no copyright line";
  return "";
}

std::string FixtureBytes(std::string_view name) {
  return FileBytes(FixtureImage(name));
}

std::size_t DirectoryEntryAt(const std::string& bytes, std::string_view paddedName) {
  const std::string entry = std::string(paddedName) + '\x10';
  const auto at = bytes.find(entry);
  EXPECT_NE(at, std::string::npos) << "no directory entry " << paddedName;
  if (at != std::string::npos && bytes.find(entry, at + 1) != std::string::npos) {
    ADD_FAILURE() << paddedName << " is not unique";
    return std::string::npos;
  }
  return at;
}

std::vector<std::string> NumberedPaths(int count, int digits) {
  std::vector<std::string> paths;
  for (int i = 1; i <= count; ++i) {
    char path[32];
    std::snprintf(path, sizeof path, "C:\\DIR%0*d", digits, i);
    paths.emplace_back(path);
  }
  return paths;
}

int CountTones(int frequencyHz, int durationTicks) {
  int count = 0;
  for (const auto& tone : ToneLog()) {
    if (tone.FrequencyHz == frequencyHz && tone.DurationTicks == durationTicks)
      ++count;
  }
  return count;
}

int CountBeeps() {
  return CountTones(125, 2);
}

std::string Cp437(std::string_view utf8) {
  return Utf8ToCp437(utf8);
}

std::string ScreenText(int row, int firstColumn, int lastColumn) {
  const std::string line = ScreenRowText(row);
  return line.substr(static_cast<size_t>(firstColumn - 1),
                     static_cast<size_t>(lastColumn - firstColumn + 1));
}

std::string ScreenDump() {
  std::ostringstream dump;
  const auto lines = ScreenLines();
  for (size_t i = 0; i < lines.size(); ++i) {
    dump << (i + 1 < 10 ? " " : "") << (i + 1) << "|" << lines[i] << "\n";
  }
  return dump.str();
}

::testing::AssertionResult TextAt(int row, int column, std::string_view cp437Text, int foreground,
                                  int background) {
  for (size_t i = 0; i < cp437Text.size(); ++i) {
    const int at = column + static_cast<int>(i);
    const ScreenCell cell = ReadCell(row, at);
    const bool blink = foreground >= 16;
    const int expectedForeground = foreground % 16;
    if (cell.Character != static_cast<std::uint8_t>(cp437Text[i]) ||
        cell.Foreground() != expectedForeground || cell.Background() != background ||
        cell.Blinking() != blink) {
      std::ostringstream why;
      why << "at row " << row << ", column " << at << ": expected '" << cp437Text[i] << "' in "
          << foreground << " on " << background << ", found '" << static_cast<char>(cell.Character)
          << "' (0x" << std::hex << int(cell.Character) << std::dec << ") in "
          << cell.Foreground() + (cell.Blinking() ? 16 : 0) << " on " << cell.Background() << "\n"
          << ScreenDump();
      return ::testing::AssertionFailure() << why.str();
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult PiecesAt(int row, int column, const std::vector<ScreenPiece>& pieces) {
  for (const auto& piece : pieces) {
    if (auto shown = TextAt(row, column, piece.Text, piece.Foreground, piece.Background); !shown)
      return shown;
    column += static_cast<int>(piece.Text.size());
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ColoursAt(int row, int firstColumn, int lastColumn, int foreground,
                                     int background) {
  for (int at = firstColumn; at <= lastColumn; ++at) {
    const ScreenCell cell = ReadCell(row, at);
    if (cell.Foreground() != foreground % 16 || cell.Background() != background ||
        cell.Blinking() != (foreground >= 16)) {
      return ::testing::AssertionFailure()
             << "at row " << row << ", column " << at << ": expected " << foreground << " on "
             << background << ", found " << cell.Foreground() + (cell.Blinking() ? 16 : 0) << " on "
             << cell.Background() << "\n"
             << ScreenDump();
    }
  }
  return ::testing::AssertionSuccess();
}
