/*
 * Drives the options window from typed-ahead keys and checks what is left on the screen, in the
 * cursor, in the tone log and in TheJobs. A test first sets the start state, then queues its keys,
 * then runs the window inside EndStatusOf. Status 1 means the keys ran out, which the tests use to
 * stop the window at a chosen prompt and look at it there. Status 0 is a confirmed quit, and
 * nullopt means the window returned with an option and a target drive.
 */
#include "jobs/options_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/backup_jobs.h"
#include "jobs/job_list.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "platform/pc/speaker.h"
#include "tests/jobs/backup_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

constexpr int EarlierForeground = 2;  // the screen the window is drawn over
constexpr int EarlierBackground = 4;

// Starts a test whose earlier screen is green on red, so that what the
// window leaves alone can be told from what it draws.
void StartOverEarlierScreen(int directories) {
  // StartBackupTest leaves the screen white on blue, and the window's directory list and status
  // line are drawn on blue too. The second clear is what makes an untouched cell differ from
  // those.
  StartBackupTest(NumberedPaths(directories, 2));
  SetColour(static_cast<Colour>(EarlierForeground), static_cast<Colour>(EarlierBackground));
  ClearScreen();
}

// Shows the window with keys typed ahead; the exit status when the run
// ended (1: the keys ran out), or nullopt when the window returned.
std::optional<int> ShowWindowWithKeys(const std::string& keys) {
  // The keys must be queued before the call, because the window reads until the queue is empty. An
  // empty string therefore stops it at its first prompt.
  TypeAhead(DosKeysOf(keys));
  return EndStatusOf([] { ShowBackupOptionsWindow(); });
}

// Gives a row of inner + 2 characters, as Cp437 turns each corner into one byte: 38 gives 40
// characters, columns 40 to 79. The fill is passed as a code page byte because a UTF-8 box
// character does not fit in a char.
std::string Line(const std::string& left, int inner, char fill, const std::string& right) {
  return Cp437(left) + std::string(static_cast<size_t>(inner), fill) + Cp437(right);
}

// The prompt's 21 characters fill columns 49 to 69, so the three-blank input field starts at 70
// and the cursor stands in its middle at 71.
void ExpectOptionPrompt() {
  EXPECT_TRUE(TextAt(18, 49, "Enter Backup Option: ", 11, 0));
  EXPECT_TRUE(TextAt(18, 70, "   ", 0, 7));
  EXPECT_EQ(CursorRow(), 18);
  EXPECT_EQ(CursorColumn(), 71);
  EXPECT_TRUE(CursorIsVisible());
}

// The five pieces join without a gap and cover the whole row: 10, 9, 19, 32 and 10 characters make
// 80. Changing the length of one text moves the start column of those after it.
void ExpectStatusLine() {
  EXPECT_TRUE(TextAt(24, 1, "Marlowtek ", 14, 1));
  EXPECT_TRUE(TextAt(24, 11, "Keepsight", 11, 1));
  EXPECT_TRUE(TextAt(24, 20, " Automated Backup: ", 14, 1));
  EXPECT_TRUE(TextAt(24, 39, "Select TYPE of Backup Desired...", 11, 1));
  EXPECT_TRUE(TextAt(24, 71, std::string(10, ' '), 15, 1));
}

// Option n stands on row 11 + n, so '1' is on row 12 and '5' on row 16. The marked number is in
// colour 11, the others in 14. Passing 0 matches no digit and so expects all five unmarked.
void ExpectOptionNumbers(char marked) {
  for (char option = '1'; option <= '5'; ++option) {
    EXPECT_TRUE(TextAt(11 + (option - '0'), 43, std::string(1, option) + ".",
                       option == marked ? 11 : 14, 0))
        << "option " << option;
  }
}

TEST(OptionsWindow, DrawsBoxOptionsPromptAndStatusOverTheEarlierScreen) {
  StartOverEarlierScreen(3);
  ASSERT_EQ(ShowWindowWithKeys(""), 1);  // the keys ran out at the option prompt

  const std::string top = Line("╒", 38, '\xCD', "╕");
  // The title is written over the top line, so the row is checked in three parts: 9 characters of
  // line at columns 40 to 48, the 23 of the title at 49 to 71, and the last 8 from index 32 at 72
  // to 79.
  EXPECT_TRUE(TextAt(10, 40, top.substr(0, 9), 11, 0));
  EXPECT_TRUE(TextAt(10, 49, " Backup Options Window ", 7, 0));
  EXPECT_TRUE(TextAt(10, 72, top.substr(32), 11, 0));
  for (int row = 11; row <= 18; ++row) {
    EXPECT_TRUE(TextAt(row, 40, Cp437("│"), 11, 0)) << "row " << row;
    EXPECT_TRUE(TextAt(row, 79, Cp437("│"), 11, 0)) << "row " << row;
  }
  // Rows 12 to 16 hold the options and row 18 the prompt, which leaves these two as the blank rows
  // of the box.
  for (const int row : {11, 17})
    EXPECT_TRUE(TextAt(row, 41, std::string(38, ' '), 11, 0));
  EXPECT_TRUE(TextAt(19, 40, Line("╘", 38, '\xCD', "╛"), 11, 0));

  struct Piece {
    int Row, Column;
    std::string Text;
    int Foreground;
  };
  // Neighbouring pieces of a row differ in colour and meet exactly: "Backup ALL Dirs *" is 17
  // characters from 46, so the next piece starts at 63, and its 13 characters put the last star at
  // 76.
  const std::vector<Piece> pieces = {
      {12, 46, "Select Directorie(s) for Backup", 15},
      {13, 46, "Backup ALL Dirs *", 15},
      {13, 63, " Add File(s) ", 11},
      {13, 76, "*", 15},
      {14, 46, "Backup ALL Dirs *", 15},
      {14, 63, " New Masters ", 11},
      {14, 76, "*", 15},
      {15, 46, "Backup Entire Drive - ", 15},
      {15, 68, "Add Files", 11},
      {16, 46, "Backup Entire Drive - ", 15},
      {16, 68, "New Master", 11},
  };
  for (const auto& piece : pieces) {
    EXPECT_TRUE(TextAt(piece.Row, piece.Column, piece.Text, piece.Foreground, 0)) << piece.Text;
  }
  for (int row = 12; row <= 16; ++row) {
    EXPECT_TRUE(TextAt(row, 43, std::to_string(row - 11) + ". ", 14, 0));
  }
  ExpectOptionPrompt();
  ExpectStatusLine();

  // Left as the earlier screen showed them.
  for (int row = 10; row <= 19; ++row) {
    EXPECT_TRUE(ColoursAt(row, 80, 80, EarlierForeground, EarlierBackground)) << "row " << row;
  }
  // Only the right part is checked on these rows, since columns 1 to 39 down to row 22 belong to
  // the directory list. Rows 9 and 23 lie outside both and are checked in full.
  for (int row = 20; row <= 22; ++row) {
    EXPECT_TRUE(ColoursAt(row, 40, 80, EarlierForeground, EarlierBackground)) << "row " << row;
  }
  EXPECT_TRUE(ColoursAt(9, 1, 80, EarlierForeground, EarlierBackground));
  EXPECT_TRUE(ColoursAt(23, 1, 80, EarlierForeground, EarlierBackground));
}

TEST(OptionsWindow, DirectoryColumnShowsTheFirstThirteenOnly) {
  // One directory leaves most of the list area untouched, 13 fill rows 10 to 22 exactly, and 14 is
  // the first count that does not fit.
  for (const int count : {1, 13, 14}) {
    StartOverEarlierScreen(count);
    ASSERT_EQ(ShowWindowWithKeys(""), 1);
    const int shown = count < 13 ? count : 13;
    for (int i = 1; i <= shown; ++i) {
      // The last of i paths is the one on line i. Its drive is cut off because "C:" is drawn in
      // another colour and checked separately.
      const std::string rest = NumberedPaths(i, 2).back().substr(2);
      EXPECT_TRUE(TextAt(9 + i, 1, "C:", 15, 1)) << count << " directories, line " << i;
      EXPECT_TRUE(TextAt(9 + i, 3, rest, 11, 1)) << count << " directories, line " << i;
      // The rest of the line keeps the earlier screen.
      EXPECT_TRUE(ColoursAt(9 + i, 3 + static_cast<int>(rest.size()), 39, EarlierForeground,
                            EarlierBackground))
          << count << " directories, line " << i;
    }
    // With 13 lines shown this starts at row 23, so a fourteenth line would be caught there.
    for (int row = 10 + shown; row <= 23; ++row) {
      EXPECT_TRUE(ColoursAt(row, 1, 39, EarlierForeground, EarlierBackground))
          << count << " directories, row " << row;
    }
  }
}

TEST(OptionsWindow, DirectoryLinesLongerThanARowAreCutAtColumn80) {
  // 100 characters: deeper than DOS goes, but a FAT volume may hold it.
  std::string longPath = "C:";
  while (longPath.size() < 100)
    longPath += "\\ABCDEFGH";
  // The loop adds 9 characters at a time and stops at 2 + 11 * 9 = 101, so the path is trimmed to
  // exactly 100.
  longPath.resize(100);
  std::vector<std::string> paths = NumberedPaths(13, 2);
  // The long path goes on the first and the last line of the list, rows 10 and 22, because running
  // on would hit another list line in one case and the free row 23 in the other.
  paths[0] = longPath;
  paths[12] = longPath;
  StartBackupTest(paths);
  SetColour(static_cast<Colour>(EarlierForeground), static_cast<Colour>(EarlierBackground));
  ClearScreen();
  ASSERT_EQ(ShowWindowWithKeys(""), 1);
  for (const int row : {10, 22}) {
    // Column c shows character c - 1 of the path. Columns 3 to 39 are free of the box, and column
    // 80 lies right of its border at 79, so index 79 must still be seen there.
    EXPECT_TRUE(TextAt(row, 3, longPath.substr(2, 37), 11, 1)) << "row " << row;
    EXPECT_TRUE(TextAt(row, 80, longPath.substr(79, 1), 11, 1)) << "row " << row;
  }
  // The next line keeps the earlier screen after its own path, and the row
  // under the last line is not written.
  EXPECT_TRUE(TextAt(11, 1, "C:", 15, 1));
  EXPECT_TRUE(TextAt(11, 3, "\\DIR02", 11, 1));
  EXPECT_TRUE(ColoursAt(11, 9, 39, EarlierForeground, EarlierBackground));
  EXPECT_TRUE(ColoursAt(23, 1, 80, EarlierForeground, EarlierBackground));
}

TEST(OptionsWindow, DigitMarksTheOptionAndTheTargetKeyChoosesTheDrive) {
  struct Case {
    std::string Keys;
    char Option;  // as the window numbers it
    BackupOption Chosen;
    std::string Target;
  };
  // The keys are in the notation DosKeysOf reads, where a backslash and r stand for Enter. Enter
  // and either case of A choose drive A:, and both cases of B choose B:.
  const std::vector<Case> cases = {
      {"1\\r", '1', BackupOption::SelectedDirectories, "A:"},
      {"2a", '2', BackupOption::AllAddOn, "A:"},
      {"3A", '3', BackupOption::AllNewMaster, "A:"},
      {"4b", '4', BackupOption::WholeDriveAddOn, "B:"},
      {"5B", '5', BackupOption::WholeDriveNewMaster, "B:"},
  };
  for (const auto& c : cases) {
    StartOverEarlierScreen(2);
    EXPECT_EQ(ShowWindowWithKeys(c.Keys), std::nullopt) << c.Keys;
    EXPECT_EQ(TheJobs.ChosenBackupOption, c.Chosen) << c.Keys;
    EXPECT_EQ(TheJobs.TargetDrive, c.Target) << c.Keys;
    ExpectOptionNumbers(c.Option);
    EXPECT_TRUE(TextAt(18, 49, "Enter Target Drive: ", 14, 0)) << c.Keys;
    // The field keeps its preset A: even in the cases that choose B:, so the drive has to be taken
    // from TheJobs.TargetDrive and not from the screen.
    EXPECT_TRUE(TextAt(18, 69, " A: ", 0, 7)) << c.Keys;
    EXPECT_FALSE(CursorIsVisible()) << c.Keys;
    EXPECT_TRUE(ToneLog().empty()) << c.Keys;
  }
}

TEST(OptionsWindow, TargetPromptWaitsOnTheDriveLetter) {
  StartOverEarlierScreen(2);
  ASSERT_EQ(ShowWindowWithKeys("4"), 1);
  ExpectOptionNumbers('4');
  EXPECT_EQ(CursorRow(), 18);
  // The field " A: " starts at column 69 with a blank, so 70 puts the cursor on the letter itself.
  EXPECT_EQ(CursorColumn(), 70);
  EXPECT_TRUE(CursorIsVisible());
}

TEST(OptionsWindow, EscAtTheTargetPromptUnmarksTheOption) {
  StartOverEarlierScreen(2);
  ASSERT_EQ(ShowWindowWithKeys("3\\e"), 1);
  // Esc goes back one step only: no number stays marked, the option prompt is drawn again, and the
  // run goes on until the keys run out.
  ExpectOptionNumbers(0);
  ExpectOptionPrompt();
  EXPECT_EQ(CountTones(125, 2), 1);

  // The next digit chooses afresh.
  StartOverEarlierScreen(2);
  EXPECT_EQ(ShowWindowWithKeys("3\\e5b"), std::nullopt);
  EXPECT_EQ(TheJobs.ChosenBackupOption, BackupOption::WholeDriveNewMaster);
  EXPECT_EQ(TheJobs.TargetDrive, "B:");
  ExpectOptionNumbers('5');
}

TEST(OptionsWindow, OtherKeysAtTheTargetPromptBeepOnceEach) {
  StartOverEarlierScreen(2);
  // A function key gives WaitKey only its zero: one refusal.
  EXPECT_EQ(ShowWindowWithKeys("2{F1}x2\\r"), std::nullopt);
  EXPECT_EQ(TheJobs.TargetDrive, "A:");
  // F1, x and the second 2 are refused, as a digit no longer changes the option here. The size of
  // the whole log shows that no tone of another pitch or length sounded as well.
  EXPECT_EQ(CountTones(125, 2), 3);
  EXPECT_EQ(ToneLog().size(), 3u);
  EXPECT_EQ(PendingKeys(), "");
}

TEST(OptionsWindow, RefusedKeysAtTheOptionPromptSoundTheHigherLongerTone) {
  struct Case {
    std::string Key;
    int Tones;
  };
  // 0 and 6 are the nearest digits outside 1 to 5. Enter is refused too, since this prompt has no
  // preset answer, unlike the target prompt.
  const std::vector<Case> cases = {
      {"{F1}", 1}, {"{Up}", 1}, {"6", 1}, {"0", 1}, {"x", 1}, {"\\r", 1}, {"{F10}{PgDn}", 2},
  };
  for (const auto& c : cases) {
    StartOverEarlierScreen(2);
    // The added "1a" makes a valid choice after the refused keys, so the window returns and each
    // refusal is shown to have left the prompt working.
    EXPECT_EQ(ShowWindowWithKeys(c.Key + "1a"), std::nullopt) << c.Key;
    EXPECT_EQ(TheJobs.ChosenBackupOption, BackupOption::SelectedDirectories) << c.Key;
    EXPECT_EQ(CountTones(175, 4), c.Tones) << c.Key;
    EXPECT_EQ(static_cast<int>(ToneLog().size()), c.Tones) << c.Key;
  }
}

TEST(OptionsWindow, EscAsksWhetherToQuit) {
  StartOverEarlierScreen(2);
  ASSERT_EQ(ShowWindowWithKeys("\\e"), 1);
  // The question starts at column 44, five left of the option prompt, and runs for 20 + 3 + 3
  // characters up to the answer field at 70.
  EXPECT_TRUE(TextAt(18, 44, "Quit Keepsight II? (", 14, 0));
  EXPECT_TRUE(TextAt(18, 64, "Y/N", 11, 0));
  EXPECT_TRUE(TextAt(18, 67, "): ", 14, 0));
  EXPECT_TRUE(TextAt(18, 70, " Y ", 0, 7));
  EXPECT_EQ(CursorColumn(), 71);
  EXPECT_TRUE(CursorIsVisible());
  EXPECT_EQ(CountTones(125, 2), 1);
}

TEST(OptionsWindow, EnterOrYAtTheQuitPromptEndsTheRun) {
  for (const std::string keys : {"\\e\\r", "\\ey", "\\eY", "\\ex{F3}Y"}) {
    StartOverEarlierScreen(2);
    EXPECT_EQ(ShowWindowWithKeys(keys), 0) << keys;
    EXPECT_FALSE(CursorIsVisible()) << keys;
    EXPECT_EQ(PendingKeys(), "") << keys;
  }
  // The two refused keys of the last case beeped after the opening beep.
  EXPECT_EQ(CountTones(125, 2), 3);
}

TEST(OptionsWindow, NAtTheQuitPromptRedrawsThePromptAndTheStatusLine) {
  for (const std::string keys : {"\\en", "\\eN"}) {
    StartOverEarlierScreen(2);
    ASSERT_EQ(ShowWindowWithKeys(keys), 1) << keys;
    // The quit question reaches further left than the option prompt, so columns 44 to 48 must be
    // blanked or its first letters would stay. The wipe on the right must stop before the border
    // at 79.
    EXPECT_TRUE(TextAt(18, 44, std::string(5, ' '), 0, 0)) << keys;
    EXPECT_TRUE(TextAt(18, 73, std::string(5, ' '), 0, 0)) << keys;
    EXPECT_TRUE(TextAt(18, 79, Cp437("│"), 11, 0)) << keys;
    ExpectOptionPrompt();
    ExpectStatusLine();
    ExpectOptionNumbers(0);
  }
  StartOverEarlierScreen(2);
  EXPECT_EQ(ShowWindowWithKeys("\\en2b"), std::nullopt);
  EXPECT_EQ(TheJobs.ChosenBackupOption, BackupOption::AllAddOn);
  EXPECT_EQ(TheJobs.TargetDrive, "B:");
}

TEST(OptionsWindow, AConfirmedQuitBuildsAndRunsNoJob) {
  StartBackupTest(NumberedPaths(2, 2));
  // The interpreter has to exist before the run so that a program started by it would be recorded.
  RecordingInterpreter interpreter;
  TypeAhead(DosKeysOf("\\ey"));
  EXPECT_EQ(EndStatusOf([] { RunAutomatedBackup(); }), 0);
  EXPECT_EQ(TheJobs.JobCount, 0);
  EXPECT_TRUE(interpreter.Starts().empty());
}

}  // namespace
