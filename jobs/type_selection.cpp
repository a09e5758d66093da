// The backup type window: for each directory that requires backup, a new
// master, an add-on backup or none, or leaving the program.
#include "jobs/type_selection.h"

#include <string>

#include "jobs/directory_column.h"
#include "jobs/job_list.h"
#include "jobs/options_window.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "platform/pc/speaker.h"
#include "run/key_choice.h"
#include "run/screen_pieces.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"

namespace stashfix::jobs {

using enum Colour;

namespace {

constexpr int PromptRow = 18;
constexpr int NameRow = 12;
constexpr int FirstColumnRow = 10;
constexpr int PastLastColumnRow = 23;

// Names longer than this are cut to 31 characters and "..".
constexpr size_t DisplayNameLength = 33;

// Column of the type field's start, taken from the cursor after the prompt.
int TypeFieldColumn = 0;

void DrawTypeBox() {
  for (int row = 10; row <= 19; ++row) {
    MoveCursor(row, WindowLeft);
    WriteInColour(LightCyan, Blue, Blanks(40));
  }
  DrawBox(BoxArea{.Top = 10, .Left = WindowLeft, .InnerWidth = 37, .InnerRows = 8}, LightCyan,
          Black);
  MoveCursor(10, WindowLeft + 10);
  WriteInColour(LightGrey, Black, " Select Backup Type ");
}

void DrawTypeChoices() {
  MoveCursor(14, WindowLeft + 3);
  WriteInColour(White, Black, "1. ");
  WriteInColour(Yellow, Black, "Create ");
  WriteInColour(LightCyan, Black, "New Master");
  WriteInColour(Yellow, Black, " Diskette(s)");
  MoveCursor(15, WindowLeft + 3);
  WriteInColour(White, Black, "2. ");
  WriteInColour(LightCyan, Black, "Add File(s)");
  WriteInColour(Yellow, Black, " to Existing Master");
  MoveCursor(16, WindowLeft + 3);
  WriteInColour(White, Black, "3. ");
  WriteInColour(LightCyan, Black, "Skip");
  WriteInColour(Yellow, Black, " this Directory for Backup");
}

// The type prompt and its field; the cursor is left on the field's middle.
void DrawTypePrompt() {
  MoveCursor(PromptRow, WindowLeft + 9);
  WriteInColour(LightCyan, Black, "Enter Backup Type: ");
  TypeFieldColumn = CursorColumn();
  WriteInColour(Black, LightGrey, Blanks(3));
  MoveCursor(PromptRow, TypeFieldColumn + 1);
}

// The name shown for a directory: its path, or the first 31 characters and
// ".." when the path is longer than 33.
std::string DisplayNameOf(const std::string& path) {
  if (path.size() <= DisplayNameLength)
    return path;
  return path.substr(0, DisplayNameLength - 2) + "..";
}

// A new page of the directory column from directory d on.
void StartColumnPage(int d) {
  for (int row = FirstColumnRow; row < PastLastColumnRow; ++row) {
    MoveCursor(row, 1);
    WriteInColour(White, Blue, Blanks(39));
  }
  ListBackupDirectories(d);
}

void ShowDirectoryToDecide(int row, const std::string& path) {
  const std::string shown = DisplayNameOf(path);
  MoveCursor(row, 3);
  WriteInColour(Yellow, Blue, PathAfterDrive(shown));
  MoveCursor(NameRow, WindowLeft + 1);
  WriteInColour(LightGrey, Black, Blanks(37));
  const int length = static_cast<int>(shown.size());
  MoveCursor(NameRow, WindowLeft + 1 + (39 - length) / 2);
  WriteInColour(White, LightGrey, " " + PathAfterDrive(shown) + " ");
}

// Row, column 3: the decided directory with its mark <N> or <A>. A path too
// long for the row gives way to the mark, which ends at column 80.
void MarkDirectory(int row, const std::string& path, char mark, Colour markForeground) {
  const size_t markLength = 4;  // " <N>"
  MoveCursor(row, 3);
  WriteInColour(LightCyan, Blue,
                PathAfterDrive(path).substr(0, RoomToRowEnd(3) - markLength) + " ");
  WriteKeyInBrackets(std::string(1, mark), White, markForeground, Blue);
}

void AppendBackupJob(const std::string& path, BackupType type) {
  ++TheJobs.JobCount;
  if (TheJobs.BackupJobList.size() <= static_cast<size_t>(TheJobs.JobCount)) {
    TheJobs.BackupJobList.resize(static_cast<size_t>(TheJobs.JobCount) + 1);
  }
  TheJobs.BackupJobList[static_cast<size_t>(TheJobs.JobCount)] = BackupJob{path, type, {}};
}

// The type window's quit confirmation. Returns after "N" with the type
// prompt back; ends the run after Enter or "Y".
void ConfirmQuitFromTypes() {
  ConfirmQuit(WindowLeft + 3, White, Yellow);
  DrawTypePrompt();
}

}  // namespace

void DrawBackupTypeWindow() {
  ListBackupDirectories(1);
  DrawTypeBox();
  DrawTypeChoices();
  DrawTypePrompt();
  DrawBackupStatusLine();
  MoveCursor(PromptRow, TypeFieldColumn + 1);
}

void SelectBackupTypes() {
  int row = FirstColumnRow - 1;
  TheJobs.JobCount = 0;
  for (int d = 1; d <= TheScan.BackupCount; ++d) {
    const std::string& path = TheScan.BackupList.PathAt(static_cast<size_t>(d));
    ++row;
    if (row == PastLastColumnRow) {
      row = FirstColumnRow;
      StartColumnPage(d);
    }
    ShowDirectoryToDecide(row, path);
    MoveCursor(PromptRow, TypeFieldColumn + 1);
    ShowCursor();
    bool decided = false;
    while (!decided) {
      const std::string key = PollWholeKey();
      decided = true;
      if (key == "1") {
        AppendBackupJob(path, BackupType::Master);
        MarkDirectory(row, path, 'N', Yellow);
      } else if (key == "2") {
        AppendBackupJob(path, BackupType::AddOn);
        MarkDirectory(row, path, 'A', LightCyan);
      } else if (key == "3") {
        MoveCursor(row, 3);
        WriteInColour(Magenta, Blue, (PathAfterDrive(path) + " ").substr(0, RoomToRowEnd(3)));
      } else {
        decided = false;
        if (key == EscKey) {
          ConfirmQuitFromTypes();
        } else {
          Beep();
        }
      }
    }
  }
  HideCursor();
}

}  // namespace stashfix::jobs
