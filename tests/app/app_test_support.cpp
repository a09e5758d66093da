#include "tests/app/app_test_support.h"

#include <fstream>

#include "platform/pc/screen.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

std::vector<std::string> RunArguments(const std::vector<std::string>& drives,
                                      const std::string& keys, const std::string& tail) {
  std::vector<std::string> arguments;
  for (const auto& drive : drives) {
    arguments.push_back("--drive");
    arguments.push_back(drive.substr(0, 2) + FixtureImage(drive.substr(2)));
  }
  arguments.push_back("--keys");
  arguments.push_back(keys);
  if (!tail.empty()) {
    arguments.push_back("--");
    arguments.push_back(tail);
  }
  return arguments;
}

unsigned FirstClusterOf(std::string_view name, std::string_view paddedName) {
  const std::string bytes = FixtureBytes(name);
  const auto at = DirectoryEntryAt(bytes, paddedName);
  if (at == std::string::npos)
    return 0;
  return static_cast<unsigned char>(bytes[at + 26]) |
         static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 27])) << 8;
}

std::string DamagedCopy(std::string_view name, std::string_view paddedName, unsigned firstCluster) {
  std::string bytes = FixtureBytes(name);
  const auto at = DirectoryEntryAt(bytes, paddedName);
  if (at != std::string::npos) {
    bytes[at + 26] = static_cast<char>(firstCluster & 0xFF);
    bytes[at + 27] = static_cast<char>((firstCluster >> 8) & 0xFF);
  }
  const std::string path = ScratchFolder() + "/damaged.img";
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

::testing::AssertionResult ShowsOnlyTheTitleScreen() {
  if (auto bar = TextAt(1, 1, " Marlowtek ", 0, 7); !bar)
    return bar;
  if (auto name = TextAt(1, 12, "Stashfix ", 14, 7); !name)
    return name;
  if (auto rest = TextAt(1, 21, std::string(60, ' '), 0, 7); !rest)
    return rest;
  for (int row = 2; row <= ScreenRows; ++row) {
    if (auto blank = TextAt(row, 1, std::string(80, ' '), 15, 1); !blank)
      return blank;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ShowsTheDiskErrorBox() {
  const std::string edge(60, '\xCD');
  const struct {
    int Row, Column;
    std::string Text;
    int Foreground, Background;
  } pieces[] = {
      {3, 10, Cp437("╒") + edge + Cp437("╕"), 11, 0},
      {4, 10, Cp437("│"), 11, 0},
      {4, 11, "    Error Reading Hard Disk...", 0, 7},
      {4, 41, " Stashfix", 14, 7},
      {4, 50, " Terminated!    " + std::string(5, ' '), 0, 7},
      {4, 71, Cp437("│"), 11, 0},
      {5, 10, Cp437("╘") + edge + Cp437("╛"), 11, 0},
      {7, 1, "Note: ", 14, 1},
      {7, 7, "File(s) with ", 11, 1},
      {7, 20, "Missing Exts", 15, 1},
      {7, 32, " (e.g., DUMMY.   ) is Most Common Error Cause!!", 11, 1},
      {8, 1, std::string(6, ' '), 15, 1},
      {8, 7, "These types of File(s) can be Isolated by running Marlowtek", 11, 1},
      {8, 66, " Scoutria", 14, 1},
  };
  for (const auto& piece : pieces) {
    if (auto result =
            TextAt(piece.Row, piece.Column, piece.Text, piece.Foreground, piece.Background);
        !result) {
      return result;
    }
  }
  for (int row : {2, 6, 9, 10}) {
    if (auto blank = TextAt(row, 1, std::string(80, ' '), 15, 1); !blank)
      return blank;
  }
  if (CursorRow() != 10 || CursorColumn() != 1) {
    return ::testing::AssertionFailure()
           << "cursor at " << CursorRow() << "," << CursorColumn() << ", not 10,1";
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::string> ScreenCells() {
  std::vector<std::string> rows;
  for (int row = 1; row <= ScreenRows; ++row) {
    std::string cells;
    for (int column = 1; column <= ScreenColumns; ++column) {
      const ScreenCell cell = ReadCell(row, column);
      cells += static_cast<char>(cell.Character);
      cells += static_cast<char>(cell.Attribute);
    }
    rows.push_back(cells);
  }
  return rows;
}
